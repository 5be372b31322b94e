#pragma once

#include <string>

#include "platform/net/NetResult.h"

// Inside platform/ only: the OpenSSL client set-up that PosixTcpSocket and
// HttpTransfer share.

typedef struct ssl_ctx_st SSL_CTX;

// A new client context that verifies peers against TlsTrust; null with the
// reason when it cannot be made. The caller frees it with SSL_CTX_free.
SSL_CTX* NewTlsClientContext(std::string* reason);
// Loads TlsTrust's certificates into ctx; false with the reason on failure.
bool ApplyTlsTrust(SSL_CTX* ctx, std::string* reason);
// The text of the oldest OpenSSL error of this thread ("" when none); empties
// the thread's error queue.
std::string TakeTlsErrorText();
// Why a certificate was refused, by the verify result of the handshake
// (X509_V_OK: not refused by the chain).
CertificateRefusal CertificateRefusalOf(long verifyResult);
