#pragma once

#include "data/RoomBookmark.h"
#include "gui/CheckItem.h"
#include "gui/EditField.h"
#include "gui/Form.h"

// Where the user enters a group-chat room to join, or edits a bookmarked
// one: room, host, nickname, password and four options. The command leaves
// only when room, host and nickname are filled; otherwise the first empty
// one gets a red note. The owner reads bookmark() and isJoin(). UI thread
// only.
class JoinRoomForm : public Form {
  public:
    static constexpr int NickLimit = 30;

    JoinRoomForm(FormManager* formManager, const RoomBookmark& bookmark, CommandListener* listener,
                 int command, bool join);
    ~JoinRoomForm() override;

    int onCommand(int id) override;
    // The room lower-cased, the nickname cut to NickLimit units; the
    // description at its default.
    RoomBookmark bookmark();
    bool isJoin() const { return join_; }

    // The first limit UTF-16 units of text, one fewer when the cut would
    // split a surrogate pair.
    static String cutNick(const String& text, int limit);

    EditField& roomField() { return room_; }
    EditField& hostField() { return host_; }
    EditField& nickField() { return nick_; }
    EditField& passwordField() { return password_; }

  private:
    EditField room_;
    EditField host_;
    EditField nick_;
    EditField password_;
    CheckItem connect_;
    CheckItem popup_;
    CheckItem joinedAndLeft_;
    CheckItem avatars_;
    CommandListener* listener_;
    int32_t command_;
    bool join_;
};
