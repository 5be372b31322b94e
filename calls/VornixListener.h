#pragma once

#include "foundation/Buffer.h"
#include "foundation/String.h"

class ZConnection;

// How the call engine reports call events and has its session stanzas sent.
// The engine calls the first half with byte texts (UTF-8); each of these
// converts its texts to String and calls the matching operation of the second
// half, which the main form implements. Every operation may be called on any
// engine thread, the XMPP connection thread or the GUI thread, also while the
// call manager's and a session's locks are held: implementations only copy
// their arguments and queue them, or write the stanza at once.
class VornixListener {
  public:
    virtual ~VornixListener() = default;

    // Engine-facing operations; id is a session id, peer a full JID.
    virtual void IncomingCall(const Buffer& id, const Buffer& peer);
    virtual void IncomingVideoCall(const Buffer& id, const Buffer& peer);
    virtual void IncomingAccepted(const Buffer& id, const Buffer& peer);
    virtual void OutgoingAccepted(const Buffer& id, const Buffer& peer);
    virtual void OutgoingCall(const Buffer& id, const Buffer& peer);
    virtual void OutgoingVideoCall(const Buffer& id, const Buffer& peer);
    virtual void IncomingEstablished(const Buffer& id, const Buffer& peer);
    virtual void OutgoingEstablished(const Buffer& id, const Buffer& peer);
    virtual void ReleasedCall(const Buffer& id, const Buffer& peer, int reason, int seconds);
    virtual void AudioInputError(const Buffer& id);
    virtual void AudioOutputError(const Buffer& id);
    virtual void Interrupt(const Buffer& id, const Buffer& peer);
    virtual void VideoError(const Buffer& id, int code, int detail);
    virtual void SendIqResult(const Buffer& iqId, const Buffer& to);
    // The error that answers an iq set, by its defined condition
    // ("item-not-found" for a session the sender has no part in).
    virtual void SendIqError(const Buffer& iqId, const Buffer& to, const char* condition);
    virtual void SendSessionIq(const Buffer& to, const Buffer& payload);
    // The own full JID as UTF-8.
    virtual Buffer OwnJid();
    // The connection whose STUN and relay servers the sockets use and whose
    // remote log takes the engine's lines: the process's one connection.
    virtual ZConnection* Connection();

    // GUI-facing operations, the main form's.
    virtual void onVornixIncomingVideoCall(const String& id, const String& peer) = 0;
    virtual void onVornixOutgoingVideoCall(const String& id, const String& peer) = 0;
    virtual void onVornixVideoError(const String& id, int code, int detail) = 0;
    virtual void onVornixAudioInputError(const String& id) = 0;
    virtual void onVornixAudioOutputError(const String& id) = 0;
    virtual void onVornixIncomingCall(const String& id, const String& peer) = 0;
    virtual void onVornixOutgoingCall(const String& id, const String& peer) = 0;
    virtual void onVornixIncomingAccepted(const String& id, const String& peer) = 0;
    virtual void onVornixOutgoingAccepted(const String& id, const String& peer) = 0;
    virtual void onVornixIncomingEstablished(const String& id, const String& peer) = 0;
    virtual void onVornixOutgoingEstablished(const String& id, const String& peer) = 0;
    virtual void onVornixReleasedCall(const String& id, const String& peer, int reason,
                                      int seconds) = 0;
    virtual void onVornixInterrupt(const String& id, const String& peer) = 0;
    virtual void sendJingleIqResult(const String& iqId, const String& to) = 0;
    virtual void sendJingleIqError(const String& iqId, const String& to,
                                   const String& condition) = 0;
    virtual void sendJingleIq(const String& to, const String& payload) = 0;
    virtual String jingleOwnJid() = 0;
};

// The engine's texts are UTF-8 bytes (JIDs, and payloads that repeat them):
// decoded whole, so no byte is widened into a unit of its own.
String EngineTextToString(const Buffer& text);
Buffer StringToEngineText(const String& text);

// Writes one engine diagnostic line (printf style) to the remote log of the
// listener's connection; dropped when there is none. Never pass a
// password, token or candidate credential.
void EngineLog(VornixListener* listener, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
