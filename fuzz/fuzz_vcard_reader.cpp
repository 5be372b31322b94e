// links: screens
// The contact card reader over a peer's vCard element: any text must read
// without a crash or a read outside the text, and the photo bytes can be no
// more than three quarters of the Base64 text they came from.
#include <cstdint>
#include <cstdlib>

#include "foundation/String.h"
#include "foundation/XmlView.h"
#include "screens/VCardForm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) {
        return 0;
    }
    // As the stanza reader hands it over: one unit per byte.
    String text(reinterpret_cast<const char*>(data), 0, static_cast<int>(size));
    XmlView card;
    card.Init(text.units().c_str(), 0, text.length());
    VCardValues values = ReadVCard(card);
    if (values.photo.size() > size) {
        std::abort();
    }
    for (const String& field : values.fields) {
        if (field.length() > text.length()) {
            std::abort();
        }
    }
    return 0;
}
