#pragma once

#include "gui/Label.h"

struct RosterItemInfo;

// One notice row: a contact's name in bold, " - " and a text, at most two
// lines broken between words, ending in an ellipsis where the text was cut,
// in a rounded box with an optional separator line below. The whole text is a Fire away: the row's
// command opens it.
class TitledText : public Label {
  public:
    void paint(Canvas& canvas, bool focused) override;
    void setSize(int width, int height) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::TitledText || Label::isKindOf(typeId);
    }

    using Label::init;
    // contact is not owned and only handed back; displayName is the name
    // shown for it.
    void init(WidgetHost* host, const RosterItemInfo* contact, const String& displayName,
              const String& text, int serial, bool separator);
    const RosterItemInfo* getContact() const { return contact_; }
    int getSerial() const { return serial_; }

  private:
    // The name and the shown text as one layout, without a line limit.
    TextLayout layoutOf(const String& shown) const;

    String displayName_;
    int32_t serial_ = 0;
    const RosterItemInfo* contact_ = nullptr;
    String text_;
    int32_t nameColor_ = 0x000000;
    int32_t frameColor_ = 0x0000FF;
    int32_t lineColor_ = 0xC0C0C0;
    int32_t cornerRadius_ = 3;
    bool separator_ = false;
};
