#pragma once

// Inside platform/ only: an OpenSSL BIO over a non-blocking socket that sends
// with MSG_NOSIGNAL, so TLS writes to a closed peer never raise SIGPIPE.

typedef struct bio_st BIO;

// A BIO on fd (not owned: freeing the BIO leaves fd open); null on failure.
BIO* NewSocketBio(int fd);
