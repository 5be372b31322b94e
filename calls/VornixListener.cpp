/*
 * Carries call events and session stanzas from the call engine to the operations the GUI side
 * implements, turning UTF-8 byte texts into String on the way. The event and stanza methods decode
 * their texts and call one pure virtual operation at once, on the caller's thread, with no lock or
 * queue here; numbers pass unchanged. OwnJid converts in the other direction. EngineLog reaches
 * the remote log through the listener's connection, looked up anew for each line.
 */
#include "calls/VornixListener.h"

#include <cstdarg>
#include <string>

#include "net/RemoteLog.h"
#include "net/ZConnection.h"

String EngineTextToString(const Buffer& text) {
    // Bytes and length go together, so a zero byte inside the text does not cut it short.
    return String::fromUtf8Bytes(std::string(text.c_str(), static_cast<size_t>(text.length)));
}

Buffer StringToEngineText(const String& text) {
    // Built from a C string, so the result ends at the first zero byte of the text.
    return Buffer(text.toUtf8Bytes().c_str());
}

void EngineLog(VornixListener* listener, const char* format, ...) {
    // The manager can be built without a listener and still logs, so null is tested at both steps.
    ZConnection* connection = listener != nullptr ? listener->Connection() : nullptr;
    RemoteLog* log = connection != nullptr ? connection->remoteLog() : nullptr;
    if (log == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    log->Write(format, args);
    va_end(args);
}

void VornixListener::IncomingCall(const Buffer& id, const Buffer& peer) {
    onVornixIncomingCall(EngineTextToString(id), EngineTextToString(peer));
}

void VornixListener::IncomingVideoCall(const Buffer& id, const Buffer& peer) {
    onVornixIncomingVideoCall(EngineTextToString(id), EngineTextToString(peer));
}

void VornixListener::IncomingAccepted(const Buffer& id, const Buffer& peer) {
    onVornixIncomingAccepted(EngineTextToString(id), EngineTextToString(peer));
}

void VornixListener::OutgoingAccepted(const Buffer& id, const Buffer& peer) {
    onVornixOutgoingAccepted(EngineTextToString(id), EngineTextToString(peer));
}

void VornixListener::OutgoingCall(const Buffer& id, const Buffer& peer) {
    onVornixOutgoingCall(EngineTextToString(id), EngineTextToString(peer));
}

void VornixListener::OutgoingVideoCall(const Buffer& id, const Buffer& peer) {
    onVornixOutgoingVideoCall(EngineTextToString(id), EngineTextToString(peer));
}

void VornixListener::IncomingEstablished(const Buffer& id, const Buffer& peer) {
    onVornixIncomingEstablished(EngineTextToString(id), EngineTextToString(peer));
}

void VornixListener::OutgoingEstablished(const Buffer& id, const Buffer& peer) {
    onVornixOutgoingEstablished(EngineTextToString(id), EngineTextToString(peer));
}

void VornixListener::ReleasedCall(const Buffer& id, const Buffer& peer, int reason, int seconds) {
    // The seconds count from the moment the call was established; a call that never got that far
    // reports 0.
    onVornixReleasedCall(EngineTextToString(id), EngineTextToString(peer), reason, seconds);
}

void VornixListener::AudioInputError(const Buffer& id) {
    onVornixAudioInputError(EngineTextToString(id));
}

void VornixListener::AudioOutputError(const Buffer& id) {
    onVornixAudioOutputError(EngineTextToString(id));
}

void VornixListener::Interrupt(const Buffer& id, const Buffer& peer) {
    onVornixInterrupt(EngineTextToString(id), EngineTextToString(peer));
}

void VornixListener::VideoError(const Buffer& id, int code, int detail) {
    onVornixVideoError(EngineTextToString(id), code, detail);
}

void VornixListener::SendIqResult(const Buffer& iqId, const Buffer& to) {
    sendJingleIqResult(EngineTextToString(iqId), EngineTextToString(to));
}

void VornixListener::SendIqError(const Buffer& iqId, const Buffer& to, const char* condition) {
    sendJingleIqError(EngineTextToString(iqId), EngineTextToString(to), String(condition));
}

void VornixListener::SendSessionIq(const Buffer& to, const Buffer& payload) {
    sendJingleIq(EngineTextToString(to), EngineTextToString(payload));
}

Buffer VornixListener::OwnJid() {
    return StringToEngineText(jingleOwnJid());
}

ZConnection* VornixListener::Connection() {
    // Read at each call and not kept, so callers must be ready for null, as EngineLog is.
    return TheZConnection;
}
