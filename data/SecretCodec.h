#pragma once

#include "foundation/String.h"

class SecretBox;

// The text form in which the settings file keeps a secret value (a password
// or a token): "sealed:" and the Base64 of the value sealed by a SecretBox.
// Such a text needs no escaping in an attribute, and a value without that
// form is a plain value from an older file.
class SecretCodec {
  public:
    // The box may lack a key: then nothing is sealed and nothing opens.
    explicit SecretCodec(const SecretBox& box) : box_(box) {}

    // The protected text of a secret; the empty text for an empty secret,
    // and also when it cannot be sealed, so that no secret is ever written
    // in the clear (sealFailed() tells of that).
    String protect(const String& plain) const;
    // The secret a stored text holds: the text itself when it is not in the
    // protected form, the empty text when it is but cannot be opened here.
    String unprotect(const String& stored) const;
    // The same; opened is false when a protected text could not be opened.
    String unprotect(const String& stored, bool& opened) const;
    // A secret that was not empty could not be sealed since the codec was
    // made.
    bool sealFailed() const { return sealFailed_; }

    static bool IsProtected(const String& stored);

  private:
    const SecretBox& box_;
    mutable bool sealFailed_ = false;
};
