#pragma once

#include "foundation/Buffer.h"

class VornixManager;

// Reads one incoming session element (the session child of an IQ set, in
// its namespace under any prefix; its elements are known by namespace and
// local name, so one of another namespace is never taken for ours) and acts
// on it: builds and offers an incoming call, honours
// the peer's accept, stores its candidates, ends the call on its terminate or
// reject. Every element it handles is acknowledged once through the
// listener; one about a session the sender has no part in (no session with
// its id, or one whose peer is someone else) gets an item-not-found error;
// an initiate that shares no codec with this side is acknowledged and
// rejected without ringing; an element that is not a session of ours is
// refused as not implemented. Runs on the XMPP
// connection thread and holds the manager's lock throughout. Installed with
// VornixManager::SetSessionReader.
//
// Elements for a live session count only when they come from its peer (full
// JID, ASCII case ignored), and an initiate only when its initiator is its
// sender: anyone else who learnt a session id could otherwise redirect the
// media or end the call.
void OnSession(VornixManager& manager, const Buffer& text, const Buffer& iqId, const Buffer& from,
               const Buffer& to);
