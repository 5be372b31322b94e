// links: data
// Feeds arbitrary bytes as a contact's history file and reads it back whole
// and in small pieces, which must give the same messages, then checks that
// a message written from the same bytes reads back as it was (when its text
// has no backslash, which the line-feed escape claims).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "data/ChatHistory.h"
#include "data/HistoryPager.h"
#include "data/Settings.h"
#include "foundation/Folders.h"

namespace {

void Prepare() {
    static bool done = [] {
        char folder[] = "/tmp/fuzz-history-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            abort();
        }
        SetUserFolder(String::fromUtf8Bytes(std::string(folder) + "/"));
        settings.historyEnable = true;
        settings.showMessageTime = true;
        settings.historyMessages = 50;
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Prepare();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out((HistoryFolder() + "f@x_2024-03-15.txt").toUtf8Bytes(),
                          std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    DateTime now = DateTime::FromParts(2024, 3, 15, 12, 0, 0);
    const std::vector<HistoryMessage> whole = ReadHistoryAt("f@x", true, now);
    ReadHistoryAt("f@x", false, now);

    // Read back in small pieces, the same messages: none lost or twice at
    // a seam.
    HistoryPager pager;
    std::vector<HistoryMessage> piece;
    size_t end = whole.size();
    if (!pager.open("f@x", now)) {
        abort();
    }
    while (pager.next(3, 64, piece) && !piece.empty()) {
        if (piece.size() > end) {
            abort();
        }
        end -= piece.size();
        for (size_t i = 0; i < piece.size(); ++i) {
            if (piece[i].text != whole[end + i].text || piece[i].name != whole[end + i].name) {
                abort();
            }
        }
    }
    if (end != 0 || pager.remainingBytes() != 0) {
        abort();
    }

    String text = String::fromUtf8Bytes(bytes);
    if (text.indexOf("\\") < 0) {
        String line = FormatHistoryLine("Name", text, true, now);
        HistoryMessage back = ParseHistoryLine(line, now.FormatDate(), true);
        if (!back.sent || back.name != String("Name") || back.text != text ||
            back.timeLabel != String("[12:00]")) {
            abort();
        }
    }
    return 0;
}
