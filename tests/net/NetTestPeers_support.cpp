// The loopback test peers of the platform tests (throwaway certificate
// authority, listener, server-side TLS connection), built into this folder's
// test programs too.
#include "tests/platform/NetTestPeers_support.cpp"
