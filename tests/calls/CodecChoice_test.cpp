/*
 * Checks how a session's codec is picked from the payloads the peer offered, and the tables that
 * map a codec name to a payload id and a bitrate. The choice tests fill a session's payload lists
 * in offer order, ask FindBestCodec or FindBestVideoCodec for a result, and compare the returned
 * pointer with a slot of the same list. When nothing offered fits, the result must be a PCMU or
 * H263 fallback, placed in the first free slot or, with ten slots taken, kept outside the list.
 * The table test works without a session but changes the global speexQuality and puts it back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calls/CodecChoice.h"
#include "calls/EngineValues.h"
#include "calls/VornixSession.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// One audio payload as the peer would list it. Id, bitrate and clockrate may be null; the name is
// passed on in every case, so each row has to give one.
struct Offered {
    const char* id;  // null: attribute absent
    const char* name;
    const char* bitrate;
    const char* clockrate;
};

// A session without listener, sockets or thread: only its lists matter here.
std::unique_ptr<VornixSession> SessionOffering(const std::vector<Offered>& offer,
                                               const char* preferred) {
    auto session = std::make_unique<VornixSession>(nullptr, Buffer("888"), Buffer("a@b/c"),
                                                   Buffer("a@b/c"), 0);
    session->preferredCodec = Buffer(preferred);
    for (const Offered& o : offer) {
        // All four buffers are built, but a null attribute is handed over as a null pointer, so
        // the payload can tell an absent attribute from an empty one.
        Buffer id(o.id), name(o.name), bitrate(o.bitrate), clockrate(o.clockrate);
        auto payload = std::make_unique<VornixPayloadType>(
            o.id != nullptr ? &id : nullptr, &name, o.bitrate != nullptr ? &bitrate : nullptr,
            o.clockrate != nullptr ? &clockrate : nullptr);
        // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function
        // that returns a value.
        EXPECT_TRUE(session->audioPayloads.Add(payload));
    }
    return session;
}

// chosenSlot is the zero-based index into offer. It is also the index in audioPayloads, since
// SessionOffering adds the entries in order.
struct ChoiceCase {
    const char* what;
    const char* preferred;
    std::vector<Offered> offer;
    int chosenSlot;  // -1: the PCMU fallback
};

// Rows with the same offer isolate the preference: for 103 at 16000, 104 at 8000 and PCMU, no
// preference gives slot 1, while "PCMU" gives slot 2. Order alone doesn't decide either: with
// Speex at 8000 and then 2150, the lower rate in slot 1 wins.
const ChoiceCase kChoiceCases[] = {
    {"preferred PCMU is taken over a Speex rate",
     "PCMU",
     {{"98", "speex", "11000", nullptr}, {"0", "PCMU", nullptr, nullptr}},
     1},
    {"preferred name ignores case",
     "pcmu",
     {{"98", "speex", "2150", nullptr}, {"0", "PCMU", nullptr, nullptr}},
     1},
    {"no preference: the lowest of the five Speex rates, not the first listed",
     "",
     {{"98", "speex", "8000", nullptr},
      {"98", "speex", "2150", nullptr},
      {"0", "PCMU", nullptr, nullptr}},
     1},
    {"preferred Speex under a dynamic id", "speex", {{"97", "speex", "8000", "8000"}}, 0},
    {"preferred Speex: the first offered, whatever its id",
     "speex",
     {{"99", "speex", "2150", nullptr}, {"98", "speex", "11000", nullptr}},
     0},
    {"Speex at a rate outside the five is Speex still",
     "",
     {{"8", "PCMA", nullptr, nullptr}, {"98", "speex", "15000", nullptr}},
     1},
    {"Speex without bitrate or clock rate", "", {{"97", "speex", nullptr, nullptr}}, 0},
    {"wideband Speex and PCMA: neither decoded here, PCMU fallback",
     "",
     {{"98", "speex", nullptr, "16000"}, {"8", "PCMA", nullptr, nullptr}},
     -1},
    // As a libpurple peer offers.
    {"foreign offer: the narrowband Speex of 103 and 104",
     "",
     {{"103", "speex", nullptr, "16000"},
      {"104", "speex", nullptr, "8000"},
      {"0", "PCMU", nullptr, "8000"}},
     1},
    {"foreign offer with PCMU preferred",
     "PCMU",
     {{"103", "speex", nullptr, "16000"},
      {"104", "speex", nullptr, "8000"},
      {"0", "PCMU", nullptr, "8000"}},
     2},
    {"PCMU under a dynamic id", "", {{"96", "PCMU", nullptr, "8000"}}, 0},
    {"PCMU at another clock rate is not ours", "", {{"96", "PCMU", nullptr, "16000"}}, -1},
    {"nothing offered: PCMU fallback", "", {}, -1},
    {"a one-letter preference counts as none", "P", {{"0", "PCMU", nullptr, nullptr}}, 0},
};

}  // namespace

TEST(CodecChoice, FindBestCodecFollowsTheOrder) {
    for (const ChoiceCase& c : kChoiceCases) {
        SCOPED_TRACE(c.what);
        auto session = SessionOffering(c.offer, c.preferred);
        VornixPayloadType* chosen = FindBestCodec(*session);
        ASSERT_NE(chosen, nullptr);
        // Comparing pointers proves that the offered object itself is returned, not an equal copy,
        // and the unchanged count proves that no fallback was added beside it.
        if (c.chosenSlot >= 0) {
            EXPECT_EQ(chosen, session->audioPayloads.At(c.chosenSlot));
            EXPECT_EQ(session->audioPayloads.Count(), static_cast<int>(c.offer.size()));
        } else {
            // The fallback goes into the first free slot.
            EXPECT_EQ(chosen, session->audioPayloads.At(static_cast<int>(c.offer.size())));
            EXPECT_STREQ(chosen->name.c_str(), "PCMU");
            EXPECT_STREQ(chosen->id.c_str(), "0");
            EXPECT_STREQ(chosen->bitrate.c_str(), "8000");
            EXPECT_EQ(chosen->numericId, 0);
        }
    }
}

// Ten unusable payloads leave no slot: the fallback is still a payload, made
// once and owned by the session, and the list keeps the peer's ten.
TEST(CodecChoice, TenSlotsFullStillGiveOneFallback) {
    // The 16000 clock rate is what rules these entries out; their bitrate of 8000 alone would be
    // acceptable.
    std::vector<Offered> ten(10, Offered{"98", "speex", "8000", "16000"});
    auto session = SessionOffering(ten, "");
    VornixPayloadType* first = FindBestCodec(*session);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name.c_str(), "PCMU");
    EXPECT_EQ(session->audioPayloads.Count(), 10);
    // A second call must find the earlier fallback again; building a new one per call would give a
    // different pointer.
    EXPECT_EQ(FindBestCodec(*session), first);

    // The same limit for video: VP8 is neither H263 nor H264, so ten of them fill the list without
    // offering a choice.
    for (int i = 0; i < 10; ++i) {
        auto payload = std::make_unique<VornixVideoPayloadType>(Buffer("96"), Buffer("VP8"),
                                                                Buffer(), Buffer(), Buffer());
        ASSERT_TRUE(session->videoPayloads.Add(payload));
    }
    VornixVideoPayloadType* video = FindBestVideoCodec(*session);
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(video->name.c_str(), "H263");
    EXPECT_STREQ(video->id.c_str(), "0");
    EXPECT_STREQ(video->width.c_str(), "176");
    EXPECT_STREQ(video->height.c_str(), "144");
    EXPECT_STREQ(video->framerate.c_str(), "15");
    EXPECT_EQ(FindBestVideoCodec(*session), video);
    EXPECT_EQ(session->videoPayloads.Count(), 10);
}

// The first row lists H264 ahead of H263 and still expects slot 1, so the codec's rank counts and
// not its place in the offer.
TEST(CodecChoice, FindBestVideoCodecPrefersH263ThenH264) {
    const struct {
        std::vector<const char*> names;
        int slot;  // -1: the fallback in the first free slot
    } cases[] = {{{"H264", "H263"}, 1}, {{"VP8", "H264"}, 1}, {{"VP8"}, -1}, {{}, -1}};
    for (const auto& c : cases) {
        auto session = SessionOffering({}, "");
        for (const char* name : c.names) {
            auto payload = std::make_unique<VornixVideoPayloadType>(Buffer("1"), Buffer(name),
                                                                    Buffer(), Buffer(), Buffer());
            ASSERT_TRUE(session->videoPayloads.Add(payload));
        }
        VornixVideoPayloadType* chosen = FindBestVideoCodec(*session);
        // For a fallback the first free slot equals the number of offered names: 1 after a lone
        // VP8, 0 for an empty offer.
        int slot = c.slot >= 0 ? c.slot : static_cast<int>(c.names.size());
        EXPECT_EQ(chosen, session->videoPayloads.At(slot)) << c.names.size();
        if (c.slot < 0) {
            EXPECT_STREQ(chosen->name.c_str(), "H263");
        }
    }
}

// An id of 0 doesn't identify PCMU: G722 and the empty name give 0 too. The lower-case "h264" row
// shows that case is ignored.
TEST(CodecChoice, PayloadIdsAndBitrates) {
    const struct {
        const char* name;
        int id;
    } ids[] = {{"H263", 34}, {"h264", 97}, {"GSM", 3},  {"ILBC", 102}, {"speex", 98},
               {"PCMU", 0},  {"PCMA", 8},  {"G722", 0}, {"", 0}};
    for (const auto& c : ids) {
        EXPECT_EQ(PayloadIdByName(c.name), c.id) << c.name;
    }
    // Only Speex rows vary the quality: 0, 1, 2, 4 and 5 have their own rates, while 3 and 6 give
    // 64000, the same value as PCMU and PCMA.
    const struct {
        const char* name;
        int quality;
        int bitrate;
    } rates[] = {{"speex", 0, 2150},  {"speex", 1, 3950},  {"speex", 2, 5950},  {"SPEEX", 4, 8000},
                 {"speex", 5, 11000}, {"speex", 3, 64000}, {"speex", 6, 64000}, {"GSM", 4, 13300},
                 {"iLBC", 0, 13300},  {"PCMU", 4, 64000},  {"PCMA", 0, 64000}};
    // BitrateByName reads this global, so the old value is restored for tests that run later in
    // the process. The loop uses only EXPECT, so a mismatch can't return before the restore.
    int saved = speexQuality;
    for (const auto& c : rates) {
        speexQuality = c.quality;
        EXPECT_EQ(BitrateByName(c.name), c.bitrate) << c.name << " at " << c.quality;
    }
    speexQuality = saved;
}

}  // namespace ZEL_TEST_FILE
}  // namespace
