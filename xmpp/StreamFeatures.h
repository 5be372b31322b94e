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
    void AddMechanism(const String& name) { mechanisms_.insert(name); }
    bool HasMechanisms() const { return !mechanisms_.empty(); }
    bool ZlibOffered() const { return zlib_; }
    bool StartTlsOffered() const { return startTls_; }

  private:
    std::set<String> mechanisms_;
    bool zlib_ = false;
    bool startTls_ = false;
};
