#pragma once

#include <set>

#include "foundation/String.h"
#include "foundation/XmlView.h"

// What one <stream:features> element offers. Each stream restart brings new
// features that replace the old ones: nothing offered before TLS is trusted
// after it.
class StreamFeatures {
  public:
    // Forgets everything, then takes the offers of features.
    void Read(XmlView features);
    void Clear();

    bool HasMechanism(const String& name) const { return mechanisms_.count(name) != 0; }
    bool ZlibOffered() const { return zlib_; }
    bool StartTlsOffered() const { return startTls_; }
    // The legacy login (XEP-0078's iq-auth stream feature).
    bool LegacyAuthOffered() const { return legacyAuth_; }
    // Roster versioning (RFC 6121 2.6): a roster request may name the
    // version the client holds.
    bool RosterVersioningOffered() const { return rosterVersioning_; }
    // The SASL mechanism names, sorted, one a line: a server's line breaks
    // inside a name are spaces, so that each line is one name.
    String MechanismList() const;

  private:
    std::set<String> mechanisms_;
    bool zlib_ = false;
    bool startTls_ = false;
    bool legacyAuth_ = false;
    bool rosterVersioning_ = false;
};
