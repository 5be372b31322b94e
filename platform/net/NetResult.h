#pragma once

// Results of the socket operations of this folder besides a byte count.
inline constexpr int kNetTimedOut = 0;  // nothing happened within the time-out
inline constexpr int kNetFailed = -1;   // an error; the socket's LastErrorText says which
inline constexpr int kNetClosed = -2;   // the peer closed the connection in order
inline constexpr int kNetAborted = -3;  // Abort was called; the socket stays unusable
