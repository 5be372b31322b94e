#pragma once

#include <atomic>

#include "calls/VornixManager.h"
#include "foundation/String.h"
#include "foundation/XmlView.h"
#include "xmpp/RecordingListener.h"

// The XMPP side of a test's call engine, as the main form will wire it:
// every incoming session element (the iq's first child, with or without
// the prefix a video call's initiate carries) handed to the engine on the
// connection thread.
class SessionRelay : public RecordingListener {
  public:
    void onXmppJingleSession(XmlView iq) override {
        XmlView session;
        iq.ResetChildCursor();
        VornixManager* engine = manager;
        if (!iq.NextChild(session) || engine == nullptr) {
            return;
        }
        String text = session.ToStringWithNamespaces();
        onSessionElement(iq, text);
        engine->GuiOnSession(text, iq.Attribute("id"), iq.Attribute("from"), iq.Attribute("to"));
    }
    // Called with each element before the engine reads it.
    virtual void onSessionElement(XmlView iq, const String& text) {}

    std::atomic<VornixManager*> manager{nullptr};  // emptied before the engine goes
};
