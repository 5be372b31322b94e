#include "screens/JoinRoomForm.h"

#include "data/Settings.h"
#include "gui/LangTable.h"

namespace {

constexpr int TitleText = 142;
constexpr int JoinText = 303;
constexpr int OkText = 6;
constexpr int CancelText = 4;
constexpr int PasswordMode = 0x10000;

}  // namespace

JoinRoomForm::JoinRoomForm(FormManager* formManager, const RoomBookmark& bookmark,
                           CommandListener* listener, int command, bool join)
    : Form(formManager), listener_(listener), command_(command), join_(join) {
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(command, join ? JoinText : OkText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, CancelText, SoftKeyKind::Cancel);
    room_.init(this, GetLangString(77), bookmark.room, 0, 1);
    host_.init(this, GetLangString(78), bookmark.host, 0, 1);
    nick_.init(this, GetLangString(79), bookmark.nick, 0, 1);
    password_.init(this, GetLangString(114), bookmark.password, PasswordMode, 1);
    connect_.init(this, GetLangString(80), bookmark.connect);
    popup_.init(this, GetLangString(81), bookmark.popup);
    joinedAndLeft_.init(this, GetLangString(537), bookmark.showJoinedAndLeft);
    avatars_.init(this, GetLangString(531), bookmark.showAvatars);
    for (Widget* widget : {static_cast<Widget*>(&room_), static_cast<Widget*>(&host_),
                           static_cast<Widget*>(&nick_), static_cast<Widget*>(&password_),
                           static_cast<Widget*>(&connect_), static_cast<Widget*>(&popup_)}) {
        addContent(widget);
    }
    if (settings.avatarsEnable) {
        addContent(&avatars_);
    }
    addContent(&joinedAndLeft_);
}

JoinRoomForm::~JoinRoomForm() {
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}

int JoinRoomForm::onCommand(int id) {
    if (id != command_) {
        return Form::onCommand(id);
    }
    if (refuseIfEmpty(room_, 575) || refuseIfEmpty(host_, 397) || refuseIfEmpty(nick_, 576)) {
        return 0;
    }
    if (listener_ != nullptr) {
        listener_->onCommand(id);
    }
    return 0;
}

String JoinRoomForm::cutNick(const String& text, int limit) {
    if (text.length() <= limit) {
        return text;
    }
    auto last = text.charAt(limit - 1);
    if (last >= 0xD800 && last <= 0xDBFF) {
        --limit;
    }
    return text.substring(0, limit);
}

RoomBookmark JoinRoomForm::bookmark() {
    RoomBookmark result;
    result.room = room_.getText().toLowerCase();
    result.host = host_.getText();
    result.nick = cutNick(nick_.getText(), NickLimit);
    result.password = password_.getText();
    result.connect = connect_.isChecked();
    result.popup = popup_.isChecked();
    result.showJoinedAndLeft = joinedAndLeft_.isChecked();
    result.showAvatars = avatars_.isChecked();
    return result;
}
