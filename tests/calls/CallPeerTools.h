#pragma once

// What the call tests share: starting a call peer, giving it commands, and
// finding a tone in what a call played (sox).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/calls/CallPeerLine_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"

#ifndef ZEL_CALL_PEER
#define ZEL_CALL_PEER "call_peer"
#endif

inline std::unique_ptr<ContactPeer> CallPeer(const PeerServer& server, const std::string& user) {
    return std::make_unique<ContactPeer>(
        ContactPeer::Program{},
        std::vector<std::string>{ZEL_CALL_PEER, user + "@localhost", user + "pw",
                                 std::to_string(server.port("c2s_port")), server.value("ca_file")});
}

// Gives the command until the engine takes it (bounded): a call to a peer
// whose last call ended is refused until the manager has deleted it. Marks
// of the caller stay, since what a command causes may come before its answer.
// A peer that does not answer at all is stuck or gone: that fails at once
// rather than after every attempt's wait.
inline bool Command(ContactPeer& peer, const std::vector<std::string>& command) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        size_t seen = peer.LineCount();
        peer.Command(command);
        const std::string answer = FieldOf(peer.WaitAfter(seen, "answer\t"), 1);
        if (answer == "yes") {
            return true;
        }
        if (answer.empty()) {
            ADD_FAILURE() << "no answer to " << command[0];
            return false;
        }
        // The manager deletes ended calls on its next pass, every 200 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "refused: " << command[0];
    return false;
}

// Every line of a call peer, for failure messages.
inline std::string Dump(ContactPeer& peer) {
    std::string all;
    for (const std::string& line : peer.Lines()) {
        all += line.substr(0, 300) + "\n";
    }
    return all;
}

// What sox finds in a WAV file: its length, and the rough frequency and RMS
// amplitude of a window of it.
struct SoxStat {
    double seconds = 0;
    double frequency = 0;
    double rms = 0;
};

inline double StatValue(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) {
        return -1;
    }
    at = text.find(':', at);
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 1);
}

inline std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char chunk[512];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, n);
    }
    pclose(pipe);
    return out;
}

// The window from `from` seconds for `length` seconds (the whole file when
// length is 0).
inline SoxStat Stat(const std::string& file, double from = 0, double length = 0) {
    std::string trim =
        length > 0 ? " trim " + std::to_string(from) + " " + std::to_string(length) : "";
    std::string text = RunCommand("sox '" + file + "' -n" + trim + " stat");
    return SoxStat{StatValue(text, "Length (seconds)"), StatValue(text, "Rough   frequency"),
                   StatValue(text, "RMS     amplitude")};
}

// A 1 kHz tone after 1 s of silence, 8 kHz mono 16-bit, in the server's
// folder.
inline std::string MakeTone(const PeerServer& server) {
    const std::string tone = server.dir() + "/tone.wav";
    RunCommand("sox -D -n -r 8000 -c 1 -b 16 -e signed-integer '" + tone +
               "' synth 12 sine 1000 vol 0.5 pad 1 0");
    return tone;
}

// The last seconds of a call in what one side played (speech, after the
// silence and the election) hold the tone: 1 kHz within hertz, louder than
// floor.
inline void ExpectTone(const std::string& played, double hertz, double floor) {
    const double seconds = Stat(played).seconds;
    ASSERT_GT(seconds, 3.5) << played;
    SoxStat s = Stat(played, seconds - 2.0, 1.5);
    EXPECT_NEAR(1000, s.frequency, hertz) << played;
    EXPECT_GT(s.rms, floor) << played;
}
