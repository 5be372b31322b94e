// The network tests' hand-spoken XMPP client, shared with these tests.
#include "tests/net/RawXmpp_support.cpp"
