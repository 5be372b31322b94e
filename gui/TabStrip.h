#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "gui/ListPanel.h"

class Image;
struct RosterItemInfo;

// The strip of tabs above a form's content (roster groups and open chats),
// left to right in order, with a scroll arrow at each end; Left and Right
// move between tabs and wrap. Its width is the space between the arrows.
// Owns its tabs. The first tab ever added becomes selected. Tabs are found
// by id through an index and placed by a binary search over their order,
// so that a strip of thousands of chats costs no walk over them.
class TabStrip : public ListPanel {
  public:
    TabStrip() { setOwnsChildren(true); }
    // The whole set-up: size, colours and arrows from the host.
    void attach(WidgetHost* host) override;
    void penDown(int x, int y) override;
    void penMove(int x, int y) override {}
    void penUp(int x, int y) override;
    void paint(Canvas& canvas, bool focused) override;
    // The strip is measured again for the font: a form laid out after a
    // change of font sizes gives it the height the new text needs.
    void setFont(const Font& font) override;
    // w is the whole strip, arrows included.
    void setSize(int w, int h) override;

    int stripHeight() const { return stripHeight_; }
    // The contact's JID for a chat tab, else "group:" and the caption.
    String tabId(const String& caption, const RosterItemInfo* contact) const;
    // The last tab with that id; -1 when none.
    int indexOf(const String& caption, const RosterItemInfo* contact) const;
    // Where a tab of that caption and order goes: after lower orders, and
    // after equal orders with captions not greater.
    int insertPosition(const String& caption, int order) const;
    // Returns the tab's index; the selected tab stays selected.
    int addTab(const String& caption, Image* icon, const RosterItemInfo* contact, int order,
               bool notify);
    // The tab at index under a new caption, moved to its place in the
    // order; the selected tab stays selected. Its new index.
    int setCaption(int index, const String& caption);
    int getArrowWidth() const { return arrowWidth_; }
    // The index follows every tab that comes or goes.
    void insert(int index, Widget* child) override;
    void remove(int index) override;
    void clear() override;
    // How many tabs the lookups and insert positions have looked at so far:
    // it grows with the logarithm of the count of tabs, never with the count.
    int64_t tabsCompared() const { return tabsCompared_; }

    static constexpr int Background = 0xD6D9E5;

  private:
    // Where the tab stands, by its place in the order; -1 when it is not here.
    int positionOf(const Widget* tab) const;

    int32_t arrowWidth_ = 0;
    Image* leftArrow_ = nullptr;
    Image* rightArrow_ = nullptr;
    bool firstTab_ = true;
    int32_t stripHeight_ = 0;
    // The tabs by id; an id given twice has a tab for each.
    std::unordered_multimap<std::u16string, const Widget*> byId_;
    // Numbers the tabs in the order they came: with the order and caption it
    // makes each tab's place in the strip a key of its own.
    int64_t nextSerial_ = 0;
    mutable int64_t tabsCompared_ = 0;
};
