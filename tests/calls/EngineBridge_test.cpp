#include <gtest/gtest.h>

#include <string>

#include "calls/EndReason.h"
#include "calls/EngineValues.h"
#include "calls/VornixManager.h"
#include "tests/calls/CallDoubles.h"

namespace {
namespace ZEL_TEST_FILE {

TEST(EndReason, NamesFromOneTable) {
    const char* const names[] = {
        "EndedByLocalUser",          "EndedByRemoteUser",      "EndedByRemoteRejected",
        "EndedByTransportFail",      "EndedByLocalNoAnswer",   "EndedByRemoteNoAnswer",
        "EndedByCannotStartRTP",     "EndedByInitFailed",      "EndedByNoCompatibleVideoCodecs",
        "EndedByNoDecoderAvailable", "EndedByCameraReadError", "EndedByCameraAccessError",
    };
    for (int reason = -1; reason <= 12; ++reason) {
        std::string expected =
            reason >= 0 && reason <= 11 ? names[reason] : std::string("EndedByUnknown");
        EXPECT_STREQ(VornixEndReasonName(reason).c_str(), expected.c_str()) << reason;
        EXPECT_EQ(VornixEndReasonText(reason), String(expected.c_str())) << reason;
    }
}

TEST(EngineValues, LoudspeakerIsAFlag) {
    VornixManager::SetLoudspeaker(0);
    EXPECT_EQ(VornixManager::IsLoudspeaker(), 0);
    VornixManager::SetLoudspeaker(7);
    EXPECT_EQ(VornixManager::IsLoudspeaker(), 1);
    EXPECT_EQ(loudspeaker, 1);
    VornixManager::SetLoudspeaker(0);
    VornixManager::SetSpeexQuality(5);
    EXPECT_EQ(VornixManager::GetSpeexQuality(), 5);
    VornixManager::SetSpeexQuality(4);
}

// Non-ASCII JIDs and payloads that repeat them pass between the engine's
// UTF-8 bytes and the main form's Strings unchanged, both ways.
TEST(EngineBridge, Utf8SurvivesEveryCrossing) {
    const std::string peer =
        "j\xC3\xBCrgen@example.org/K\xC3\xBC"
        "che";
    const std::string payload = "<session initiator='\xC3\xB8ystein@example.org/\xE2\x98\x8E'/>";
    RecordingListener listener(nullptr, "\xC3\xB8ystein@example.org/\xE2\x98\x8E");

    listener.IncomingCall(Buffer("888123"), Buffer(peer.c_str()));
    listener.ReleasedCall(Buffer("888123"), Buffer(peer.c_str()), 3, 12);
    listener.SendIqResult(Buffer("iq\xC3\xA9"), Buffer(peer.c_str()));
    listener.SendSessionIq(Buffer(peer.c_str()), Buffer(payload.c_str()));
    auto events = listener.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "IncomingCall");
    EXPECT_EQ(events[0].peer, peer);
    EXPECT_EQ(events[1].reason, 3);
    EXPECT_EQ(events[1].seconds, 12);
    EXPECT_EQ(events[2].id, "iq\xC3\xA9");
    EXPECT_EQ(events[2].peer, peer);
    auto stanzas = listener.stanzas();
    ASSERT_EQ(stanzas.size(), 1u);
    EXPECT_EQ(stanzas[0].to, peer);
    EXPECT_EQ(stanzas[0].payload, payload);
    EXPECT_STREQ(listener.OwnJid().c_str(), "\xC3\xB8ystein@example.org/\xE2\x98\x8E");
}

namespace {
std::string readText, readId, readFrom, readTo;
void RecordRead(VornixManager&, const Buffer& text, const Buffer& iqId, const Buffer& from,
                const Buffer& to) {
    readText = text.c_str();
    readId = iqId.c_str();
    readFrom = from.c_str();
    readTo = to.c_str();
}
}  // namespace

TEST(EngineBridge, IncomingElementReachesTheReaderAsUtf8) {
    RecordingListener listener;
    VornixManager manager(nullptr);
    const std::string text = "<session type='initiate' id='1' initiator='\xC3\xB8@example.org/x'/>";
    manager.GuiOnSession(String::fromUtf8Bytes(text), String("42"),
                         String::fromUtf8Bytes("\xC3\xB8@example.org/x"),
                         String("me@example.org/phone"));
    EXPECT_EQ(readText, "");  // no reader: dropped
    manager.SetSessionReader(RecordRead);
    manager.GuiOnSession(String::fromUtf8Bytes(text), String("42"),
                         String::fromUtf8Bytes("\xC3\xB8@example.org/x"),
                         String("me@example.org/phone"));
    EXPECT_EQ(readText, text);
    EXPECT_EQ(readId, "42");
    EXPECT_EQ(readFrom, "\xC3\xB8@example.org/x");
    EXPECT_EQ(readTo, "me@example.org/phone");
}

}  // namespace ZEL_TEST_FILE
}  // namespace
