#pragma once

// Results of the socket operations of this folder besides a byte count.
inline constexpr int kNetTimedOut = 0;  // nothing happened within the time-out
inline constexpr int kNetFailed = -1;   // an error; the socket's LastErrorText says which
inline constexpr int kNetClosed = -2;   // the peer closed the connection in order
inline constexpr int kNetAborted = -3;  // Abort was called; the socket stays unusable

// Why a TLS handshake refused the server's certificate, for the user.
enum class CertificateRefusal {
    kNone,         // not refused (or the handshake failed for another reason)
    kOtherName,    // it names another host or address
    kExpired,      // its validity is over
    kNotYetValid,  // its validity has not begun
    kUntrusted,    // it does not chain to a trusted authority (self-signed too)
};
