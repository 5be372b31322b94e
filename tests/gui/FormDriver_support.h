#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GuiFixture_support.h"
#include "gui/ChatPanel.h"
#include "gui/CommandListener.h"
#include "gui/EditField.h"
#include "gui/Form.h"

// The toolkit on the headless window with the English texts, driven the way
// a user does: keys, typed text and taps, each followed by one round of the
// loop; screenshots land in the scratch folder (and in ZEL_SCREENSHOT_DIR
// when set) or are compared with the reference pictures.
class FormDriver {
  public:
    explicit FormDriver(WindowSize size = WindowSize());
    ~FormDriver();

    void key(int code);
    void type(const std::u16string& text);
    void tap(int x, int y);
    std::u16string label(int softKey) const;
    uint32_t pixel(int x, int y) const;
    // Repaints screen when current and saves the window as name.png.
    bool shoot(const std::string& name);
    // Repaints the current screen and compares the window with its reference.
    testing::AssertionResult matchesReference(const std::string& name);
    // The screen y of the middle of content row i of form.
    static int rowMiddle(Form& form, int i);

    GuiFixture gui;
    RecordingScreen previous;  // current before the form under test

  private:
    void repaint();
};

// Writes down the commands it gets.
class CommandLog : public CommandListener {
  public:
    void onCommand(int id) override { ids.push_back(id); }
    std::vector<int> take() { return std::exchange(ids, {}); }
    std::vector<int> ids;
};

// A chat view filling the window, as the main form shows a conversation.
class ChatScreen : public RecordingScreen {
  public:
    void paint(Canvas& canvas) override { chat->paint(canvas, true); }
    void penDown(int x, int y) override { chat->penDown(x, y); }
    void penUp(int x, int y) override { chat->penUp(x, y); }
    NativeEdit* focusedEdit() override { return chat->isInputFocused() ? chat->input() : nullptr; }
    ChatPanel* chat = nullptr;
};
