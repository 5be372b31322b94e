/*
 * Builds OpenSSL client contexts that refuse peers whose certificate chain does not verify, and
 * turns OpenSSL's error and verify codes into text and a CertificateRefusal. NewTlsClientContext
 * hands its new context to ApplyTlsTrust, which reads the process-wide extra file name through its
 * locked getter. A failure comes back as a reason string completed from the thread's OpenSSL error
 * queue.
 */
#include "platform/net/TlsTrust.h"
#include "platform/OpenSslInit.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <mutex>

#include "platform/net/TlsContext.h"

namespace {
std::mutex trustLock;
std::string extraTrustFile;  // guarded by trustLock
}  // namespace

void TlsTrust::SetExtraTrustFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(trustLock);
    extraTrustFile = path;
}

std::string TlsTrust::ExtraTrustFile() {
    std::lock_guard<std::mutex> hold(trustLock);
    return extraTrustFile;
}

std::string TakeTlsErrorText() {
    unsigned long code = ERR_get_error();
    // Drops the later entries too, so the next failure's text cannot come from this one.
    ERR_clear_error();
    if (code == 0) {
        return "";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

bool ApplyTlsTrust(SSL_CTX* ctx, std::string* reason) {
    if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
        *reason = "system trust store: " + TakeTlsErrorText();
        return false;
    }
    // The getter returns a copy, so trustLock is not held while certificates are loaded.
    std::string extra = TlsTrust::ExtraTrustFile();
    if (!extra.empty() && SSL_CTX_load_verify_locations(ctx, extra.c_str(), nullptr) != 1) {
        *reason = "trust file " + extra + ": " + TakeTlsErrorText();
        return false;
    }
    return true;
}

SSL_CTX* NewTlsClientContext(std::string* reason) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        *reason = "SSL_CTX_new: " + TakeTlsErrorText();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Lets SSL_write return after part of the data, and lets a retry pass the same bytes from
    // another address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!ApplyTlsTrust(ctx, reason)) {
        // The caller gets only null, so the context has to be freed here.
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

CertificateRefusal CertificateRefusalOf(long verifyResult) {
    switch (verifyResult) {
        case X509_V_OK:
            return CertificateRefusal::kNone;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return CertificateRefusal::kOtherName;
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return CertificateRefusal::kExpired;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return CertificateRefusal::kNotYetValid;
        // Any other verify code lands here, for example an unknown issuer or a self-signed
        // certificate.
        default:
            return CertificateRefusal::kUntrusted;
    }
}
