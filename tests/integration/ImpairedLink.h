#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// A lossy, jittery network between two media peers on loopback, in user
// space: two datagram sockets on 127.0.0.1, one standing in for each peer.
// A peer that announces its stand-in's port in place of its own is reached
// only through the link, and its datagrams go out from the other stand-in, so
// the far peer sees them come from the address it was told. The link learns
// each peer's real address from what the peer sends; until it knows it,
// datagrams for that peer are dropped.
//
// Every datagram is lost with the given chance, else held back by a delay
// drawn evenly from 0 to maxDelayMs, both from a generator of a fixed seed
// per direction. Delays longer than the packets' spacing reorder them.
// Duplicate() makes the link send a share of the datagrams twice (the copy
// right after the original), Stall() holds everything for a while and then
// lets it go at once, as a network that stops and comes back does.
//
//   ImpairedLink link(0.05, 40);
//   ASSERT_TRUE(link.ok());
//   // alice announces 127.0.0.1:link.port(0), bob 127.0.0.1:link.port(1)
class ImpairedLink {
  public:
    ImpairedLink(double loss, int maxDelayMs, uint32_t seed = 42);
    ~ImpairedLink();
    ImpairedLink(const ImpairedLink&) = delete;
    ImpairedLink& operator=(const ImpairedLink&) = delete;

    bool ok() const { return fds_[0] >= 0 && fds_[1] >= 0; }
    // From now on every datagram that passes is sent twice with this chance.
    void Duplicate(double chance) { duplicate_ = chance; }
    // From now on one datagram in n of each direction is lost as well, at
    // even spacing (0: none): single losses, each far from the next.
    void DropEvery(int n) { dropEvery_ = n; }
    // The next media datagram (RTP, not a candidate check) that peer 0 or 1
    // sends is lost.
    void DropNextMediaFrom(int peer) { dropNextMedia_[peer] = true; }
    // Nothing passes for the next ms milliseconds (either way); what comes
    // meanwhile leaves in its order when they are over.
    void Stall(int ms);
    // The stand-in port of peer 0 or 1.
    uint16_t port(int peer) const { return ports_[peer]; }
    // Datagrams passed on and lost so far, both ways.
    int passed() const { return passed_; }
    int lost() const { return lost_; }
    int duplicated() const { return duplicated_; }
    // How long the link held the datagrams it passed since the last
    // ForgetHolds, from their arrival until they left (as measured, not as
    // drawn): the share p (0 to 1) of them was held at most the result, in
    // whole ms; -1 before any passed.
    int HeldMs(double p) const;
    void ForgetHolds();

  private:
    void Run();

    const double loss_;
    const int maxDelayMs_;
    const uint32_t seed_;
    int fds_[2] = {-1, -1};
    uint16_t ports_[2] = {0, 0};
    std::atomic<bool> stop_{false};
    std::atomic<int> passed_{0};
    std::atomic<int> lost_{0};
    std::atomic<int> duplicated_{0};
    std::atomic<double> duplicate_{0};
    std::atomic<int> dropEvery_{0};
    std::atomic<bool> dropNextMedia_[2] = {false, false};
    std::atomic<int64_t> stallUntilNs_{0};  // steady-clock time; 0: none
    // Datagrams passed by their hold in whole ms; the last counts longer ones.
    static constexpr int kHeldSlots = 2000;
    std::atomic<int> heldMs_[kHeldSlots] = {};
    std::thread thread_;  // last: it uses the fields above
};
