#pragma once

#include "gui/ListPanel.h"

class Image;
struct RosterItemInfo;

// The strip of tabs above a form's content (roster groups and open chats),
// left to right in order, with a scroll arrow at each end; Left and Right
// move between tabs and wrap. Its width is the space between the arrows.
// Owns its tabs. The first tab ever added becomes selected.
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
    int getArrowWidth() const { return arrowWidth_; }

    static constexpr int Background = 0xD6D9E5;

  private:
    int32_t arrowWidth_ = 0;
    Image* leftArrow_ = nullptr;
    Image* rightArrow_ = nullptr;
    bool firstTab_ = true;
    int32_t stripHeight_ = 0;
};
