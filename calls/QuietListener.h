#pragma once

#include "calls/VornixListener.h"

// A listener whose GUI-facing operations drop what they get: the base of the
// programs (benchmarks, fuzz targets) that care about a few events only.
class QuietListener : public VornixListener {
  public:
    void onVornixIncomingVideoCall(const String&, const String&) override {}
    void onVornixOutgoingVideoCall(const String&, const String&) override {}
    void onVornixVideoError(const String&, int, int) override {}
    void onVornixAudioInputError(const String&) override {}
    void onVornixAudioOutputError(const String&) override {}
    void onVornixIncomingCall(const String&, const String&) override {}
    void onVornixOutgoingCall(const String&, const String&) override {}
    void onVornixIncomingAccepted(const String&, const String&) override {}
    void onVornixOutgoingAccepted(const String&, const String&) override {}
    void onVornixIncomingEstablished(const String&, const String&) override {}
    void onVornixOutgoingEstablished(const String&, const String&) override {}
    void onVornixReleasedCall(const String&, const String&, int, int) override {}
    void onVornixInterrupt(const String&, const String&) override {}
    void sendJingleIqResult(const String&, const String&) override {}
    void sendJingleIqError(const String&, const String&, const String&) override {}
    void sendJingleIq(const String&, const String&) override {}
    String jingleOwnJid() override { return String("me@example.org/phone"); }
};
