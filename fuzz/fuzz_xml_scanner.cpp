// links: foundation
// XmlScanner over arbitrary bytes: every operation, and a bounded walk over
// the children.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/XmlScanner.h"

namespace {

const char* const kNames[] = {"a", "b", "content", "payload-type", "stream:stream", ""};

// The budget is one counter shared by reference through the whole recursion, so with 300 at most
// 300 calls get past this check, however the elements nest.
void exercise(XmlScanner& scanner, int depth, int& budget) {
    if (--budget < 0) {
        return;
    }
    scanner.GetTagName();
    scanner.FindElementEnd(scanner.start);
    for (const char* name : kNames) {
        scanner.GetAttribute(name);
        // A child found by name here comes up again in the NextChild loop, so visits multiply with
        // depth; the budget, not the depth limit of 6, keeps that in bounds.
        auto child = scanner.FindChild(name);
        if (child && depth < 6) {
            exercise(*child, depth + 1, budget);
        }
    }
    while (auto child = scanner.NextChild()) {
        if (budget <= 0) {
            break;
        }
        if (depth < 6) {
            exercise(*child, depth + 1, budget);
        } else {
            // Children too deep to enter still cost one each, so a long row of siblings ends the
            // loop too.
            --budget;
        }
    }
    scanner.ResetChildCursor();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    // Exactly sized, so that any read past the end is caught.
    std::unique_ptr<uint8_t[]> text(new uint8_t[size]);
    std::memcpy(text.get(), data, size);
    int length = static_cast<int>(size);

    XmlScanner scanner(text.get(), 0, length);
    int budget = 300;
    exercise(scanner, 0, budget);

    if (length > 4) {
        // Above 4 bytes the two arguments are nonzero and differ: a length of 5 gives 1 and 2.
        XmlScanner middle(text.get(), length / 4, length / 2);
        budget = 100;
        exercise(middle, 0, budget);
    }
    // Runs after both walks, so nothing it does to the buffer can reach them.
    XmlScanner::Unescape(text.get(), 0, length);
    return 0;
}
