#pragma once

#include "foundation/Buffer.h"

class VornixManager;

// Reads one incoming session element (the "session" or "ses:session" child
// of an IQ set) and acts on it: builds and offers an incoming call, honours
// the peer's accept, stores its candidates, ends the call on its terminate or
// reject. Every element it handles is acknowledged once through the
// listener; one about a session the sender has no part in (no session with
// its id, or one whose peer is someone else) gets an item-not-found error;
// an initiate that shares no codec with this side is acknowledged and
// rejected without ringing; any other element it ignores gets no reply. Runs on the XMPP
// connection thread and holds the manager's lock throughout. Installed with
// VornixManager::SetSessionReader.
//
// Elements for a live session count only when they come from its peer (full
// JID, ASCII case ignored), and an initiate only when its initiator is its
// sender: anyone else who learnt a session id could otherwise redirect the
// media or end the call.
void OnSession(VornixManager& manager, const Buffer& text, const Buffer& iqId, const Buffer& from,
               const Buffer& to);
