#pragma once

#include "foundation/String.h"
#include "gui/Widget.h"

class Image;
struct RosterItemInfo;

// One tab of a TabStrip: a short caption with an icon; a chat tab's icon
// follows its contact's presence. Its getHeight is its width along the strip.
class TabItem : public Widget {
  public:
    void paint(Canvas& canvas, bool focused) override;
    int getHeight() override { return tabWidth_; }
    // The strip hands its sizes over with the axes swapped.
    void setSize(int across, int along) override;

    // contact is not owned and may be null (a group tab).
    // serial numbers the tabs of a strip in the order they came.
    void init(WidgetHost* host, const String& caption, Image* icon, const RosterItemInfo* contact,
              int order, const String& id, int64_t serial = 0);
    const String& getCaption() const { return caption_; }
    const String& getShortCaption() const { return shortCaption_; }
    const RosterItemInfo* getContact() const { return contact_; }
    const String& getId() const { return id_; }
    int getOrder() const { return order_; }
    int64_t getSerial() const { return serial_; }
    Image* getIcon() const { return icon_; }

    static constexpr int ChatOrder = 3;

  private:
    int32_t order_ = 0;
    int64_t serial_ = 0;
    String id_;
    String shortCaption_;
    String caption_;
    Image* icon_ = nullptr;
    const RosterItemInfo* contact_ = nullptr;
    int32_t pad_ = 1;
    int32_t tabWidth_ = 0;
};
