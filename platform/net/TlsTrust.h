#pragma once

#include <string>

// The certificate authorities that TLS connections and HTTPS requests trust:
// the system's store (OpenSSL's SSL_CERT_FILE and SSL_CERT_DIR variables
// replace it, as everywhere) plus one optional extra file of PEM
// certificates, for example a test's own authority. Server certificates are
// always checked against this trust and the expected host name.
class TlsTrust {
  public:
    // "" removes the extra file. Applies to connections started afterwards.
    static void SetExtraTrustFile(const std::string& path);
    static std::string ExtraTrustFile();
};
