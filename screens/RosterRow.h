#pragma once

#include "foundation/String.h"
#include "gui/Widget.h"

class Image;
struct RosterItemInfo;

// One contact as a row of the contact list or of a room's member list: the
// presence icon, the name and status, and at the right a badge (room owner or
// moderator star, or the video picture) and, in two-line rows, the avatar.
// A snapshot: the list rebuilds the row when the contact changes. The record
// is not owned; its owner removes the row before it deletes the record. UI
// thread only.
class RosterRow : public Widget {
  public:
    static constexpr int LineColor = 0xC0C0C0;
    static constexpr int NameColor = 0x000000;
    static constexpr int StatusColor = 0x808080;

    RosterRow() = default;

    void init(WidgetHost* host, const RosterItemInfo* contact, bool twoLine);

    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override { return rowHeight_; }
    void setSize(int width, int height) override;
    // A tap only clicks a row that is already drawn selected.
    void penDown(int x, int y) override;
    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::RosterRow || Widget::isKindOf(typeId);
    }

    const RosterItemInfo* getContact() const { return contact_; }
    bool isTwoLine() const { return twoLine_; }
    const String& getName() const { return name_; }
    const String& getStatusText() const { return statusText_; }
    Image* getIcon() const { return icon_; }
    Image* getAvatar() const { return avatar_; }
    Image* getBadge() const { return badge_; }

  private:
    bool twoLine_ = false;
    const RosterItemInfo* contact_ = nullptr;
    bool focused_ = false;
    int32_t rowHeight_ = 0;
    Image* icon_ = nullptr;
    Image* avatar_ = nullptr;
    Image* badge_ = nullptr;
    String name_;
    String statusText_;
};
