// support: xmpp/ContactPeer integration/ClickCall
// Calls between two call peers over prosody whose initiate offers what other
// clients offer: the codec each side sends and decodes is the one the offer
// names for the accepted id, which the audio heard shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/calls/CallPeerTools.h"
#include "tests/calls/TonePlayed_support.h"
#include "tests/integration/ClickCall_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kRate = 8000;

// The highest normalised correlation of played[at, at + n) with any stretch
// of sent: near 1 when played is what was sent, whatever the delay; near 0
// for sound decoded in another codec than it was coded in.
double BestCorrelation(const std::vector<int16_t>& sent, const std::vector<int16_t>& played,
                       size_t at, size_t n) {
    if (played.size() < at + n || sent.size() < n) {
        return 0;
    }
    double playedEnergy = 0;
    for (size_t i = 0; i < n; ++i) {
        playedEnergy += double(played[at + i]) * played[at + i];
    }
    // The energy of sent[from, from + n), kept as the window slides.
    double sentEnergy = 0;
    for (size_t i = 0; i < n; ++i) {
        sentEnergy += double(sent[i]) * sent[i];
    }
    double best = 0;
    for (size_t from = 0; from + n <= sent.size(); ++from) {
        if (from > 0) {
            sentEnergy += double(sent[from + n - 1]) * sent[from + n - 1] -
                          double(sent[from - 1]) * sent[from - 1];
        }
        if (sentEnergy <= 0 || playedEnergy <= 0) {
            continue;
        }
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            sum += double(sent[from + i]) * played[at + i];
        }
        best = std::max(best, sum / std::sqrt(sentEnergy * playedEnergy));
    }
    return best;
}

struct OfferRow {
    const char* what;
    const char* offer;      // the payload types of alice's initiate
    const char* preferred;  // bob's codec when he accepts; empty: none
    const char* accepted;   // what bob's accept names
};

// Each offer shape as other clients send it: a static and a dynamic id for
// each codec, Speex with and without a bitrate (and one outside our own
// rates), and two codecs in either order.
const OfferRow kOffers[] = {
    {"PCMU under 0", "<payload-type id='0' name='PCMU' clockrate='8000'/>", "",
     "id='0' name='PCMU'"},
    {"PCMU under 96", "<payload-type id='96' name='PCMU' clockrate='8000'/>", "",
     "id='96' name='PCMU'"},
    {"Speex under 97 with a bitrate",
     "<payload-type id='97' name='speex' clockrate='8000' bitrate='8000'/>", "",
     "id='97' name='speex'"},
    {"Speex under 97 without a bitrate", "<payload-type id='97' name='speex' clockrate='8000'/>",
     "", "id='97' name='speex'"},
    {"Speex under 98 without a bitrate or clock rate", "<payload-type id='98' name='speex'/>", "",
     "id='98' name='speex'"},
    {"Speex under 98 at 15000 bit/s", "<payload-type id='98' name='speex' bitrate='15000'/>", "",
     "id='98' name='speex'"},
    {"Speex 97, then PCMU 96 taken",
     "<payload-type id='97' name='speex' clockrate='8000'/>"
     "<payload-type id='96' name='PCMU' clockrate='8000'/>",
     "PCMU", "id='96' name='PCMU'"},
    {"PCMU 96, then Speex 97 taken",
     "<payload-type id='96' name='PCMU' clockrate='8000'/>"
     "<payload-type id='97' name='speex' clockrate='8000'/>",
     "", "id='97' name='speex'"},
};

// Alice calls bob with each offer; both capture the wavering tone after a
// second of silence. What each plays, in its last steady second, is the
// tone the other sent.
void EachOfferIsHeard(const PeerServer& server) {
    auto alice = CallPeer(server, "alice");
    auto bob = CallPeer(server, "bob");
    ASSERT_FALSE(alice->FullJid().empty());
    ASSERT_FALSE(bob->FullJid().empty());
    const std::string bobJid = bob->FullJid();
    std::vector<int16_t> tone(kRate, 0);
    const std::vector<int16_t> wavering = WaveringTone(kRate * 12);
    tone.insert(tone.end(), wavering.begin(), wavering.end());
    const std::string toneFile = server.dir() + "/offer-tone.wav";
    ASSERT_TRUE(WriteWav(toneFile, tone));
    for (ContactPeer* peer : {alice.get(), bob.get()}) {
        Command(*peer, {"quality", "4"});
        Command(*peer, {"header", "2"});
    }
    size_t a = 0, b = 0;
    int n = 0;
    for (const OfferRow& row : kOffers) {
        SCOPED_TRACE(row.what);
        const std::string prefix = server.dir() + "/offer" + std::to_string(++n);
        const std::string alicePlays = prefix + "-alice.wav";
        const std::string bobPlays = prefix + "-bob.wav";
        Command(*alice, {"audio", alicePlays, toneFile});
        Command(*bob, {"audio", bobPlays, toneFile});
        Command(*alice, {"offer", row.offer});
        Command(*alice, {"call", bobJid});
        std::string id = FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {bobJid}), 2);
        ASSERT_FALSE(id.empty()) << Dump(*alice);
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingCall", {id}).empty()) << Dump(*bob);
        Command(*bob, {"accept", id, row.preferred});
        EXPECT_FALSE(bob->WaitAfter(b, "sent\t", {id, "type='accept'", row.accepted}).empty())
            << Dump(*bob);
        ASSERT_FALSE(alice->WaitAfter(a, "event\tOutgoingEstablished", {id}).empty())
            << Dump(*alice);
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingEstablished", {id}).empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        Command(*alice, {"hangup", id});
        EXPECT_FALSE(alice->WaitAfter(a, "event\tReleasedCall", {id}).empty());
        EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id}).empty());
        for (const std::string& file : {bobPlays, alicePlays}) {
            const std::vector<int16_t> played = ReadWav(file);
            ASSERT_GT(played.size(), size_t(kRate * 2)) << file;
            // A quarter of a second, half a second before the end.
            const size_t at = played.size() - kRate / 2 - kRate / 4;
            const double r = BestCorrelation(tone, played, at, kRate / 4);
            std::printf("%s: %s correlates %.3f\n", row.what, file.c_str(), r);
            EXPECT_GT(r, 0.5) << file;
        }
    }
}

}  // namespace

TEST(OfferedCodecs, ProsodyEachOfferIsHeard) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    EachOfferIsHeard(server);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
