#pragma once

#include "gui/Form.h"
#include "gui/PictureWidget.h"
#include "gui/TextBox.h"

struct RosterItemInfo;

// The alert of a call coming in: a picture, a line naming the caller, and
// accept and reject on the soft keys (and on Talk and End). It only sends
// one of the two commands; the owner accepts or ends the session. It keeps
// the caller's JID and name, not the record, which the owner may delete
// while the alert shows. GUI thread only.
class IncomingCallForm : public Form {
  public:
    // Tells the video-call alert apart from the voice-call one.
    struct Video {};

    IncomingCallForm(FormManager* formManager, CommandListener* target, const String& sessionId,
                     const RosterItemInfo* caller, int acceptCommand, int rejectCommand);
    IncomingCallForm(Video, FormManager* formManager, CommandListener* target,
                     const String& sessionId, const RosterItemInfo* caller, int acceptCommand,
                     int rejectCommand);
    ~IncomingCallForm() override;

    // The caller's JID, for the owner to find the record again.
    const String& caller() const { return callerJid_; }
    const String& sessionId() const { return sessionId_; }
    String text() const { return text_.getText(); }

    void keyPressed(int key) override;

  private:
    IncomingCallForm(FormManager* formManager, CommandListener* target, const String& sessionId,
                     const RosterItemInfo* caller, int acceptCommand, int rejectCommand,
                     int titleText, int picture);
    void build(const RosterItemInfo* caller, int titleText, int picture);

    CommandListener* target_;
    String sessionId_;
    String callerJid_;
    int acceptCommand_;
    int rejectCommand_;
    PictureWidget picture_;
    TextBox text_;
};
