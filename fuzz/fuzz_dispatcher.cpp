// links: xmpp
// Arbitrary stanzas for the client's dispatcher, one per input, with
// requests of every kind pending, half of them sent to the own account and
// half to b@l/r, so the answer paths are in reach. The client
// is not connected: its answers are built but not written. A fresh client
// per input, so requests its answers record do not pile up across inputs.
#include <cstddef>
#include <cstdint>

#include "foundation/String.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    static RecordingListener listener;
    XmppClient client(&listener);
    static const char* const kIds[] = {"1", "2", "a", "q"};
    for (int kind = 0; kind <= 25; ++kind) {
        String id = String(kIds[kind % 4]) + kind;
        client.RecordPending(id, kind, kind % 2 == 0 ? String() : String("b@l/r"));
    }
    client.RecordPending("q", size > 0 ? data[0] % 26 : 0, String());
    String text = String(reinterpret_cast<const char*>(data), 0, static_cast<int>(size)).fromUTF8();
    XmlView stanza;
    stanza.Init(text.c_str(), 0, text.length());
    client.OnElement(stanza);
    listener.Clear();
    return 0;
}
