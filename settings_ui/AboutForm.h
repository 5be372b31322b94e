#pragma once

#include <cstdint>
#include <functional>

#include "foundation/String.h"
#include "gui/Form.h"

// What the about screen tells of the machine at the moment it is built.
struct AboutFacts {
    String device;
    int64_t totalMemory = 0;  // bytes
    int64_t freeMemory = 0;
};
using AboutFactsReader = std::function<AboutFacts()>;

// The machine as the program runs on it now: the platform type, the product
// name and the memory figures.
AboutFacts ReadAboutFacts();

// The about screen: one block of rich text in the middle of the screen, with
// the program's name and version, the ownership notice, the device and its
// memory, and the credits. The text is built anew whenever the form's size
// changes (a rotation), so the figures are those of that moment. UI thread
// only.
class AboutForm : public Form {
  public:
    // readFacts: where the device's facts come from (tests give their own).
    explicit AboutForm(FormManager* formManager, AboutFactsReader readFacts = ReadAboutFacts);
    ~AboutForm() override;

    // Lays the form out as any form does, then builds the text again.
    void onSizeChanged(int width, int height) override;

    // The whole text as built last, with its markup.
    const String& text() const { return text_; }

  private:
    void build();

    AboutFactsReader readFacts_;
    String text_;
};
