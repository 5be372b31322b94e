#include "gui/TabItem.h"

#include <algorithm>

#include "gui/Canvas.h"
#include "gui/GuiSettings.h"
#include "gui/Image.h"
#include "gui/Measure.h"
#include "gui/WidgetHost.h"

namespace {

constexpr int ChatCaptionLength = 8;
constexpr int GroupCaptionLength = 12;

}  // namespace

void TabItem::init(WidgetHost* host, const String& caption, Image* icon,
                   const RosterItemInfo* contact, int order, const String& id, int64_t serial) {
    attach(host);
    pad_ = host->isNotSmartphone() ? FontHeight(host->getFont()) / 4 : 1;
    id_ = id;
    order_ = order;
    serial_ = serial;
    contact_ = contact;
    caption_ = caption;
    int keep = order == ChatOrder ? ChatCaptionLength : GroupCaptionLength;
    shortCaption_ = caption.substring(0, std::min(keep, caption.length()));
    icon_ = contact != nullptr ? ContactIcon(contact, 1) : icon;
    setSize(width_, height_);
}

void TabItem::setSize(int across, int along) {
    width_ = along;
    height_ = across;
    Font font = host_ != nullptr ? host_->getFont() : Font();
    tabWidth_ = TextWidth(font, shortCaption_) + 2 * pad_ +
                (icon_ != nullptr ? icon_->width() + pad_ : 0) + (pad_ == 1 ? 1 : 0) + 2;
}

void TabItem::paint(Canvas& canvas, bool focused) {
    if (host_ == nullptr) {
        return;
    }
    if (contact_ != nullptr) {
        icon_ = ContactIcon(contact_, 1);
    }
    if (focused) {
        canvas.setColor(static_cast<uint32_t>(host_->getSelectionColor()));
        canvas.fillRect(0, 0, tabWidth_, height_);
    }
    int x = pad_ + (pad_ == 1 ? 1 : 0);
    if (icon_ != nullptr) {
        canvas.drawImage(icon_, x, std::max(0, (height_ - icon_->height()) / 2),
                         Anchor::Left | Anchor::Top);
        x += icon_->width() + pad_;
    }
    Font font = host_->getFont();
    canvas.setFont(font);
    canvas.setColor(
        static_cast<uint32_t>(focused ? host_->getSelectedTextColor() : host_->getTextColor()));
    canvas.drawString(shortCaption_, x, std::max(0, (height_ - FontHeight(font)) / 2),
                      Anchor::Left | Anchor::Top);
    canvas.setStrokeStyle(Canvas::StrokeSolid);
    canvas.setColor(static_cast<uint32_t>(host_->getLineColor()));
    canvas.drawLine(tabWidth_ - 1, 0, tabWidth_ - 1, height_ - 1);
    canvas.drawLine(0, 0, tabWidth_ - 1, 0);
    if (focused) {
        canvas.drawLine(tabWidth_ - 2, 0, tabWidth_ - 2, height_ - 1);
        canvas.drawLine(0, 1, tabWidth_ - 1, 1);
        canvas.drawLine(0, 0, 0, height_ - 1);
    }
}
