#include "screens/RosterRow.h"

#include <algorithm>

#include "data/AvatarStore.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "foundation/Device.h"
#include "gui/Canvas.h"
#include "gui/GuiSettings.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/WidgetHost.h"
#include "screens/ContactPresentation.h"

namespace {

constexpr int VideoBadge = 222;
constexpr int OwnerStarTwoLine = 214;
constexpr int ModeratorStarTwoLine = 215;
constexpr int OwnerStarOneLine = 216;
constexpr int ModeratorStarOneLine = 217;

int HeightOf(const Image* image) {
    return image != nullptr ? image->height() : 0;
}

}  // namespace

void RosterRow::init(WidgetHost* host, const RosterItemInfo* contact, bool twoLine) {
    attach(host);
    twoLine_ = twoLine;
    contact_ = contact;
    name_ = contact != nullptr ? contact->name : String();
    int oneLine = twoLine ? 0 : 1;
    statusText_ = StatusLine(contact, oneLine);
    statusText_.replace(u'\n', u' ');
    icon_ = ContactIcon(contact, oneLine);
    avatar_ = twoLine ? ContactAvatar(contact) : nullptr;
    badge_ = nullptr;
    if (contact != nullptr) {
        if (contact->video && IsVideoSupported()) {
            badge_ = GetImage(VideoBadge);
        }
        if (contact->affiliation == AffiliationOwner) {
            badge_ = GetImage(twoLine ? OwnerStarTwoLine : OwnerStarOneLine);
        } else if (contact->role == RoleModerator) {
            badge_ = GetImage(twoLine ? ModeratorStarTwoLine : ModeratorStarOneLine);
        }
    }
    setSize(width_, height_);
}

void RosterRow::setSize(int width, int height) {
    width_ = width;
    height_ = height;
    int textHeight = host_ != nullptr ? host_->getFont().height() * (twoLine_ ? 2 : 1) : 0;
    rowHeight_ = std::max({textHeight, HeightOf(icon_), HeightOf(avatar_)}) + 3;
}

void RosterRow::paint(Canvas& canvas, bool focused) {
    focused_ = focused;
    if (focused && host_ != nullptr) {
        FillGradient(canvas, 0, 0, width_, rowHeight_, host_->getSelectionColor(), 60, 5);
    }
    if (icon_ != nullptr) {
        int y = std::max(0, (rowHeight_ - icon_->height()) / 2);
        canvas.drawImage(icon_, 2, y, Anchor::Left | Anchor::Top);
    }
    int avatarSize = GetAvatarSize();
    int textX = icon_ != nullptr ? icon_->width() + 4 : 2;
    int textWidth = width_ - textX;
    if (avatar_ != nullptr || badge_ != nullptr) {
        textWidth -= avatarSize + 2;
        if (twoLine_ && badge_ != nullptr) {
            textWidth -= badge_->width() + 2;
        }
    }
    textWidth -= 2;

    Font font = host_ != nullptr ? host_->getFont() : Font(Font::SizeMedium);
    int lineHeight = font.height();
    int textY = (rowHeight_ - lineHeight * (twoLine_ ? 2 : 1)) / 2;
    int clipX = canvas.getClipX();
    int clipY = canvas.getClipY();
    int clipW = canvas.getClipWidth();
    int clipH = canvas.getClipHeight();
    // The text box within the clip already in force.
    int left = std::max(clipX, textX);
    int top = std::max(clipY, textY);
    int right = std::min(clipX + clipW, textX + std::max(textWidth, 0));
    int bottom = std::min(clipY + clipH, textY + lineHeight * (twoLine_ ? 2 : 1));
    canvas.setClip(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    canvas.setFont(font);
    canvas.setColor(NameColor);
    canvas.drawString(name_, textX, textY, Anchor::Left | Anchor::Top);
    if (twoLine_) {
        canvas.setColor(StatusColor);
        canvas.drawString(statusText_, textX, textY + lineHeight, Anchor::Left | Anchor::Top);
    } else {
        int nameWidth = font.stringWidth(name_);
        if (!statusText_.isEmpty() && nameWidth < textWidth) {
            canvas.setColor(StatusColor);
            canvas.drawString(String::fromUtf8Bytes(" - ") + statusText_, textX + nameWidth, textY,
                              Anchor::Left | Anchor::Top);
        }
    }
    canvas.setClip(clipX, clipY, clipW, clipH);

    if (badge_ != nullptr) {
        int centre = twoLine_ ? width_ - badge_->width() / 2 - avatarSize - 4
                              : width_ - badge_->width() / 2 - 2;
        canvas.drawImage(badge_, centre, (rowHeight_ - badge_->height()) / 2,
                         Anchor::HCenter | Anchor::Top);
    }
    if (avatar_ != nullptr) {
        int y = std::max(0, (rowHeight_ - avatar_->height()) / 2);
        canvas.drawImage(avatar_, width_ - avatarSize / 2 - 2, y, Anchor::HCenter | Anchor::Top);
    }
    canvas.setColor(LineColor);
    canvas.drawLine(0, rowHeight_ - 1, width_ - 1, rowHeight_ - 1);
}

void RosterRow::penDown(int x, int y) {
    clearPress();
    if (inside(x, y) && focused_) {
        pressX_ = x;
        pressY_ = y;
        fireEvent(WidgetEvent::PenDown);
    }
}
