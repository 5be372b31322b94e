#include "platform/OpenSslInit.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

bool InitOpenSslWithoutExitCleanup() {
    static const bool done =
        OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_LOAD_SSL_STRINGS |
                             OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                         nullptr) == 1;
    return done;
}
