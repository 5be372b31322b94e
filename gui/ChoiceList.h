#pragma once

#include <vector>

#include "gui/CommandListener.h"
#include "gui/SelectItem.h"
#include "gui/TextBox.h"
#include "gui/Widget.h"

class Image;
class FormManager;
class SelectForm;

// The drop-down field of the forms: a caption, a framed box showing the
// chosen entry with an arrow at its right end, and a note line below.
// Activating it (Fire or a tap) opens a SelectForm of its entries unless its
// owner mapped Click to a command of its own; choosing an entry brings the
// owning form back, shows the entry and fires ValueChanged. One pop-up serves
// all choice lists; it belongs to the list that opened it last. UI thread only.
class ChoiceList : public Widget, public CommandListener {
  public:
    static constexpr int ArrowImageId = 29;
    static constexpr int EntryChosen = 215;

    ChoiceList() = default;
    ~ChoiceList() override;

    virtual void init(WidgetHost* host, const String& caption);
    void setHost(WidgetHost* host) override;
    void penUp(int x, int y) override;
    void keyPressed(int key) override;
    void keyRepeated(int key) override {}
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override;
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::ChoiceList || Widget::isKindOf(typeId);
    }

    void setFont(const Font& font);
    String text() const { return shownText_; }
    // "" when the shown text is no entry's.
    String selectedValue() const;
    // Shows text; selects the entry with that label, if any.
    void setText(const String& text);
    // Shows the entry with that value, if any.
    void select(const String& value);
    int getSelectedIndex() const { return selectedIndex_; }
    void insertItem(int index, const String& value, const String& label);
    void addItem(const String& value, const String& label, void* data);
    void addItem(const String& text, void* data);
    void addItem(const String& text);
    const std::vector<SelectItem>& getItems() const { return items_; }
    void setNote(const String& text) { note_.setText(text); }
    void setNoteColor(int colour) { note_.setColor(colour); }
    int indexOfLabel(const String& text) const;
    int indexOfValue(const String& text) const;
    // The pop-up choosing the entry reports here.
    void onCommand(int id) override;

  protected:
    // A new pop-up listing the entries, the shown one selected.
    virtual SelectForm* makePopup();
    // The pop-up when this list opened it; else null.
    SelectForm* ownPopup() const;
    // The entries and their check states back from the pop-up; the owning
    // form comes back.
    void takeItems(SelectForm& popup);
    void invalidateHost();

    std::vector<SelectItem> items_;
    String shownText_;
    int32_t selectedIndex_ = -1;

  private:
    void activate();

    TextBox caption_;
    TextBox note_;
    int32_t focusFrameColour_ = 0x2255BB;
    int32_t focusBackground_ = 0xD6D9E5;
    int32_t frameColour_ = 0;
    int32_t textColour_ = 0;
    int32_t backgroundColour_ = 0xFFFFFF;
    Font font_;
    Font captionFont_;
    Image* arrowImage_ = nullptr;  // not owned
    int32_t bottomGap_ = 0;
};

// The pop-up open for a choice list; null when none.
SelectForm* OpenChoicePopup();
// Deletes the pop-ups whose lists went while they were shown through forms,
// which is going: they would otherwise ask a deleted manager whether they
// are still on screen.
void DropChoicePopupsOf(const FormManager* forms);
