#include "gui/TabStrip.h"

#include <algorithm>

#include "gui/Canvas.h"
#include "gui/GuiSettings.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/Measure.h"
#include "gui/TabItem.h"

namespace {

constexpr int LeftArrowImage = 28;
constexpr int RightArrowImage = 27;

// The strip's height for its font: room for the text or a small status
// icon, and a touch margin on touch screens.
int PreferredHeight(const Font& font, bool touch) {
    int fh = FontHeight(font);
    return std::max(fh, StatusIconSmall()) + (touch ? 2 * fh / 7 : 0) + 6;
}

}  // namespace

void TabStrip::attach(WidgetHost* host) {
    bool touch = host->isNotSmartphone();
    int h = PreferredHeight(host->getFont(), touch);
    stripHeight_ = h;
    ListPanel::init(host, host->availableWidth(), h, 1);
    setOwnsChildren(true);
    setPaddings(0, 0, 0, 0);
    noBackground_ = true;
    backgroundColor_ = Background;
    selectionColor_ = 0xFFFFFF;
    textColor_ = 0x000000;
    selectedTextColor_ = 0x000000;
    leftArrow_ = GetImage(LeftArrowImage);
    rightArrow_ = GetImage(RightArrowImage);
    arrowWidth_ = touch ? h : getConfiguredBarWidth();
    // Keys only: the bar is narrow, but the arrows must show whole.
    for (Image* arrow : {leftArrow_, rightArrow_}) {
        if (arrow != nullptr) {
            arrowWidth_ = std::max(arrowWidth_, arrow->width() + 2);
        }
    }
    setWrapAround(true);
    selectionPos_ = 0;
    setSize(host->availableWidth(), h);
}

void TabStrip::setFont(const Font& font) {
    int whole = width_ + 2 * arrowWidth_;
    bool touch = isNotSmartphone();
    stripHeight_ = PreferredHeight(font, touch);
    if (touch) {
        arrowWidth_ = stripHeight_;
    }
    ListPanel::setFont(font);
    setSize(whole, stripHeight_);
}

void TabStrip::setSize(int w, int h) {
    ListPanel::setSize(w - 2 * arrowWidth_, h);
}

void TabStrip::paint(Canvas& canvas, bool focused) {
    int whole = width_ + 2 * arrowWidth_;
    canvas.setColor(static_cast<uint32_t>(backgroundColor_));
    canvas.fillRect(0, 0, whole, height_);
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.setColor(static_cast<uint32_t>(lineColor_));
    for (int y : {height_ - 2, height_ - 1, 0}) {
        canvas.drawLine(0, y, whole - 1, y);
    }
    int middle = height_ / 2;
    int centred = Anchor::HCenter | Anchor::VCenter;
    canvas.drawImage(leftArrow_, arrowWidth_ / 2, middle, centred);
    canvas.drawImage(rightArrow_, arrowWidth_ + arrowWidth_ / 2 + width_, middle, centred);
    canvas.translate(arrowWidth_ + 1, 0);
    ListPanel::paint(canvas, focused);
    canvas.translate(-(arrowWidth_ + 1), 0);
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.setColor(static_cast<uint32_t>(lineColor_));
    canvas.drawLine(arrowWidth_, 0, arrowWidth_, height_ - 1);
    canvas.drawLine(arrowWidth_ + width_, 0, arrowWidth_ + width_, height_ - 1);
}

void TabStrip::penDown(int x, int y) {
    if (x >= 0 && x < arrowWidth_ && y >= 0 && y < height_) {
        selectPrevious();
    } else if (x >= arrowWidth_ + width_ && x < width_ + 2 * arrowWidth_) {
        selectNext();
    } else {
        ListPanel::penDown(x - arrowWidth_, y);
        select(selectedIndex(), false);
    }
}

void TabStrip::penUp(int x, int y) {
    if (x < arrowWidth_ || x >= arrowWidth_ + width_) {
        return;
    }
    ListPanel::penUp(x - arrowWidth_, y);
}

String TabStrip::tabId(const String& caption, const RosterItemInfo* contact) const {
    if (contact != nullptr) {
        return ContactJid(contact);
    }
    return String("group:") + caption;
}

int TabStrip::indexOf(const String& caption, const RosterItemInfo* contact) const {
    auto [first, last] = byId_.equal_range(tabId(caption, contact).units());
    int found = -1;
    for (auto it = first; it != last; ++it) {
        found = std::max(found, positionOf(it->second));
    }
    return found;
}

namespace {

// The strip's order: by order, then caption, then the order the tabs came.
bool Before(const TabItem& a, int order, const String& caption, int64_t serial) {
    if (a.getOrder() != order) {
        return a.getOrder() < order;
    }
    if (a.getCaption() != caption) {
        return a.getCaption() < caption;
    }
    return a.getSerial() < serial;
}

}  // namespace

int TabStrip::positionOf(const Widget* tab) const {
    const auto* item = static_cast<const TabItem*>(tab);
    auto at =
        std::lower_bound(children_.begin(), children_.end(), item, [this](Widget* w, auto* key) {
            ++tabsCompared_;
            return Before(*static_cast<TabItem*>(w), key->getOrder(), key->getCaption(),
                          key->getSerial());
        });
    if (at != children_.end() && *at == tab) {
        return static_cast<int>(at - children_.begin());
    }
    // A tab put in by index rather than by addTab may stand out of order.
    at = std::find(children_.begin(), children_.end(), tab);
    return at == children_.end() ? -1 : static_cast<int>(at - children_.begin());
}

int TabStrip::insertPosition(const String& caption, int order) const {
    // After every tab of a lower order, and of an equal order with a caption
    // not greater: the first tab that sorts after (order, caption, any serial).
    auto at = std::upper_bound(children_.begin(), children_.end(), 0,
                               [this, &caption, order](int, Widget* w) {
                                   ++tabsCompared_;
                                   const auto* tab = static_cast<TabItem*>(w);
                                   return tab->getOrder() > order ||
                                          (tab->getOrder() == order && caption < tab->getCaption());
                               });
    return static_cast<int>(at - children_.begin());
}

int TabStrip::addTab(const String& caption, Image* icon, const RosterItemInfo* contact, int order,
                     bool notify) {
    int k = selectedIndex();
    int p = insertPosition(caption, order);
    auto* tab = new TabItem();
    tab->init(this, caption, icon, contact, order, tabId(caption, contact), nextSerial_++);
    insert(p, tab);
    if (k >= 0 && p <= k) {
        select(k + 1, false);
    }
    if (firstTab_) {
        firstTab_ = false;
        select(p, notify);
    }
    return p;
}

int TabStrip::setCaption(int index, const String& caption) {
    const auto* tab = static_cast<const TabItem*>(get(index));
    if (tab == nullptr || tab->getCaption() == caption) {
        return index;
    }
    const Widget* chosen = get(selectedIndex());
    const bool renamedChosen = chosen == tab;
    Image* icon = tab->getIcon();
    const RosterItemInfo* contact = tab->getContact();
    const int order = tab->getOrder();
    remove(index);
    const int placed = addTab(caption, icon, contact, order, false);
    const int keep = renamedChosen ? placed : (chosen != nullptr ? positionOf(chosen) : -1);
    if (keep >= 0) {
        select(keep, false);
    }
    return placed;
}

void TabStrip::insert(int index, Widget* child) {
    byId_.emplace(static_cast<TabItem*>(child)->getId().units(), child);
    ListPanel::insert(index, child);
}

void TabStrip::remove(int index) {
    if (const Widget* tab = get(index)) {
        auto [first, last] = byId_.equal_range(static_cast<const TabItem*>(tab)->getId().units());
        for (auto it = first; it != last; ++it) {
            if (it->second == tab) {
                byId_.erase(it);
                break;
            }
        }
    }
    ListPanel::remove(index);
}

void TabStrip::clear() {
    byId_.clear();
    ListPanel::clear();
}
