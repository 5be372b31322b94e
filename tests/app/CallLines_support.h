#pragma once

// The language ids of the lines a call writes into its chat: the call out,
// the call in, its end, and two of the reasons an end gives.
constexpr int kCallingText = 812;
constexpr int kIncomingText = 814;
constexpr int kEndedText = 816;
constexpr int kYouHungUpText = 817;
constexpr int kPeerHungUpText = 818;
