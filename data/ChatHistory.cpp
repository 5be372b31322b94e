#include "data/ChatHistory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "data/HistoryFolderIndex.h"
#include "data/HistoryPager.h"
#include "data/Settings.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "foundation/StringUtil.h"
#include "foundation/Utf8.h"
#include "gui/ChatPanel.h"
#include "gui/LangTable.h"
#include "gui/LoadMoreRow.h"

namespace {

constexpr int SecondsPerWeek = 604800;
constexpr uint32_t SentNameColour = 0x080CFF;
constexpr uint32_t ReceivedNameColour = 0xFF0C08;
constexpr uint32_t TimeColour = 0x999999;
constexpr uint32_t SentTextColour = 0x666666;
constexpr uint32_t ReceivedTextColour = 0x000000;
// A piece of a whole history: this many messages, or fewer once they hold
// this many units of text, so that showing one takes a bounded time.
constexpr int WholeHistoryPieceMessages = 200;
constexpr int64_t WholeHistoryPieceUnits = 64 * 1024;
constexpr int EarlierHistoryTextId = 613;
constexpr int HistoryStartText = 614;
constexpr int HistoryNotReadText = 615;

String HistoryFileName(const String& jid, DateTime day) {
    return SafeFileName(jid) + "_" + day.FormatDate() + ".txt";
}

bool IsControl(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// Appends a name or a body as stored, in UTF-8 and in one pass: the
// backslash doubled, line breaks and tabs (which would end or split the line)
// and every other control character (which a terminal showing the file would
// run) written as escapes; any other unit as String::toUtf8Bytes writes it.
void AppendEscapedField(std::string& out, const String& text) {
    static const char Hex[] = "0123456789ABCDEF";
    const std::u16string& units = text.units();
    const size_t count = units.size();
    for (size_t i = 0; i < count; ++i) {
        // A run of printable ASCII but the backslash is copied as it is.
        size_t end = i;
        while (end < count && units[end] >= 0x20 && units[end] < 0x7F && units[end] != '\\') {
            ++end;
        }
        if (end > i) {
            const size_t at = out.size();
            out.resize(at + (end - i));
            std::transform(units.begin() + static_cast<std::ptrdiff_t>(i),
                           units.begin() + static_cast<std::ptrdiff_t>(end),
                           out.begin() + static_cast<std::ptrdiff_t>(at),
                           [](char16_t unit) { return static_cast<char>(unit); });
            i = end;
            if (i == count) {
                break;
            }
        }
        uint32_t u = units[i];
        if (u == '\\') {
            out += "\\\\";
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u == '\t') {
            out += "\\t";
        } else if (IsControl(static_cast<char16_t>(u))) {
            out += "\\u00";
            out.push_back(Hex[u >> 4]);
            out.push_back(Hex[u & 15]);
        } else {
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            }
            uint8_t bytes[4];
            out.append(reinterpret_cast<const char*>(bytes),
                       static_cast<size_t>(EncodeUtf8(u, bytes)));
        }
    }
}

// The unit that four hexadecimal digits at from give; -1 when there are none.
int EscapedUnit(const String& text, int from) {
    if (from + 4 > text.length()) {
        return -1;
    }
    int value = 0;
    for (int k = from; k < from + 4; ++k) {
        const int digit = HexDigitValue(text.charAt(k));
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// The field as written; a backslash that starts no escape stays as it is.
String UnescapeField(const String& text) {
    String out;
    for (int i = 0; i < text.length(); ++i) {
        const char16_t u = text.charAt(i);
        const char16_t next = i + 1 < text.length() ? text.charAt(i + 1) : 0;
        if (u != '\\') {
            out += static_cast<String::Unit>(u);
        } else if (next == '\\' || next == 'n' || next == 'r' || next == 't') {
            out += static_cast<String::Unit>(next == 'n'   ? u'\n'
                                             : next == 'r' ? u'\r'
                                             : next == 't' ? u'\t'
                                                           : u'\\');
            ++i;
        } else if (next == 'u' && EscapedUnit(text, i + 2) >= 0) {
            out += static_cast<String::Unit>(EscapedUnit(text, i + 2));
            i += 5;
        } else {
            out += static_cast<String::Unit>(u);
        }
    }
    return out;
}

String TimeLabel(const String& stamp, const String& today) {
    int blank = stamp.indexOf(" ");
    if (blank < 0) {
        return String();
    }
    String date = stamp.substring(0, blank);
    String clock = stamp.substring(blank + 1, blank + 6);
    if (date == today) {
        return "[" + clock + "]";
    }
    return "[" + date.substring(8, 10) + "/" + date.substring(5, 7) + " " + clock + "]";
}

// The contact's messages, oldest first: the last historyMessages of them, or
// every one with all set; false when the folder cannot be listed or a file
// of the contact cannot be read, which shows nothing.
bool CollectHistory(const String& jid, bool all, DateTime now,
                    std::vector<HistoryMessage>& messages) {
    HistoryPager pager;
    if (pager.open(jid, now) &&
        pager.next(all ? std::numeric_limits<int>::max() : settings.historyMessages,
                   std::numeric_limits<int64_t>::max(), messages) &&
        !pager.failed()) {
        return true;
    }
    messages.clear();
    return false;
}

// Messages put in the view from index on, oldest first.
void ShowMessages(ChatPanel& view, const std::vector<HistoryMessage>& messages, int index) {
    Font bold = view.getBoldFont();
    Font normal = view.getFont();
    for (const HistoryMessage& m : messages) {
        view.insertMessage(index++, m.name, ":", m.sent ? SentNameColour : ReceivedNameColour, bold,
                           m.timeLabel, TimeColour, normal, m.text,
                           m.sent ? SentTextColour : ReceivedTextColour, normal, true);
    }
}

// What the head row of a whole history says of what is left to read.
String EarlierHistoryText(const HistoryPager& pager) {
    if (pager.failed()) {
        return GetLangString(HistoryNotReadText);
    }
    if (pager.remainingBytes() == 0) {
        return GetLangString(HistoryStartText);
    }
    return ReplaceAll(ReplaceAll(GetLangString(EarlierHistoryTextId), "%SIZE%",
                                 FormatFileSize(pager.remainingBytes())),
                      "%DAY%", pager.oldestDay());
}

// The head row's action: the next piece back put in below the row and the
// row's text brought up to date. The row keeps the selection, so that the
// piece after it is one more Fire away and the new lines are read with Down.
void ShowEarlierPiece(HistoryPager& pager, ChatPanel& view, LoadMoreRow& row) {
    std::vector<HistoryMessage> piece;
    pager.next(WholeHistoryPieceMessages, WholeHistoryPieceUnits, piece);
    int index = 0;
    while (index < view.count() && view.get(index) != &row) {
        ++index;
    }
    ShowMessages(view, piece, index + 1);
    row.setText(EarlierHistoryText(pager));
    view.selectAndNotify(index);
}

// The line FormatHistoryLine gives, in UTF-8, built without copies of the
// fields.
std::string StoredLine(const String& name, const String& text, bool sent, DateTime now) {
    std::string line = now.FormatDateTime().toUtf8Bytes();
    // Room for the ASCII fields and the CR LF that AppendHistoryAt adds.
    line.reserve(line.size() + name.length() + text.length() + 8);
    line += sent ? "\t>" : "\t<";
    AppendEscapedField(line, name);
    line += '\t';
    AppendEscapedField(line, text);
    return line;
}

}  // namespace

bool IsIsoDate(const String& text) {
    if (text.length() <= 9) {
        return false;
    }
    for (int i = 0; i < 10; ++i) {
        char16_t u = text.charAt(i);
        bool dash = i == 4 || i == 7;
        if (dash ? u != u'-' : (u < u'0' || u > u'9')) {
            return false;
        }
    }
    return true;
}

String FormatHistoryLine(const String& name, const String& text, bool sent, DateTime now) {
    return String::fromUtf8Bytes(StoredLine(name, text, sent, now));
}

HistoryMessage ParseHistoryLine(const String& line, const String& today, bool showTime) {
    String stamp;
    String rest = line;
    int tab = line.indexOf("\t");
    if (tab >= 0) {
        stamp = line.substring(0, tab);
        rest = line.substring(tab + 1);
    }
    HistoryMessage message;
    String who;
    message.text = rest;
    tab = rest.indexOf("\t");
    if (tab >= 0) {
        who = rest.substring(0, tab);
        message.text = rest.substring(tab + 1);
    }
    message.text = UnescapeField(message.text);
    if (who.startsWith(">")) {
        message.sent = true;
        who = who.substring(1);
    } else if (who.startsWith("<")) {
        who = who.substring(1);
    }
    message.name = UnescapeField(who);
    if (showTime) {
        message.timeLabel = TimeLabel(stamp, today);
    }
    return message;
}

bool AppendHistory(const String& jid, const String& name, const String& text, bool sent) {
    return AppendHistoryAt(jid, name, text, sent, DateTime::Now());
}

bool AppendHistoryAt(const String& jid, const String& name, const String& text, bool sent,
                     DateTime now) {
    AssertGuiThread();
    if (!settings.historyEnable) {
        return true;
    }
    std::string bytes = StoredLine(name, text, sent, now);
    bytes += "\r\n";
    const String folder = HistoryFolder();
    const String fileName = HistoryFileName(jid, now);
    String path = folder + fileName;
    FileAppender file;
    int count = static_cast<int>(bytes.size());
    // Private like the settings: the file holds the user's conversations.
    if (file.open(path, 0600) != 0) {
        std::fprintf(stderr, "AppendHistory() %s cannot be opened, %s\n",
                     path.toUtf8Bytes().c_str(), std::strerror(errno));
        return false;
    }
    if (file.write(reinterpret_cast<const uint8_t*>(bytes.data()), 0, count) != count) {
        std::fprintf(stderr, "AppendHistory() %s: line not stored, %s\n",
                     path.toUtf8Bytes().c_str(), std::strerror(errno));
        return false;
    }
    HistoryFolderIndex::instance().written(folder, fileName);
    return true;
}

std::vector<HistoryMessage> ReadHistory(const String& jid, bool all) {
    return ReadHistoryAt(jid, all, DateTime::Now());
}

std::vector<HistoryMessage> ReadHistoryAt(const String& jid, bool all, DateTime now) {
    AssertGuiThread();
    std::vector<HistoryMessage> messages;
    CollectHistory(jid, all, now, messages);
    return messages;
}

void LoadHistory(const String& jid, ChatPanel* view, bool all) {
    LoadHistoryAt(jid, view, all, DateTime::Now());
}

void LoadHistoryAt(const String& jid, ChatPanel* view, bool all, DateTime now) {
    AssertGuiThread();
    if (view == nullptr) {
        return;
    }
    std::vector<HistoryMessage> messages;
    if (!all) {
        if (!CollectHistory(jid, false, now, messages)) {
            return;
        }
    } else {
        // A whole history comes in pieces from its newest end: a row above
        // them says how much more there is and shows the next piece when
        // asked. What was read before a file that cannot be read is shown
        // under a row that says so; nothing when the newest file is that one.
        auto pager = std::make_shared<HistoryPager>();
        if (!pager->open(jid, now) ||
            !pager->next(WholeHistoryPieceMessages, WholeHistoryPieceUnits, messages)) {
            return;
        }
        view->clear();
        if (pager->remainingBytes() > 0 || pager->failed()) {
            auto* row = new LoadMoreRow();
            row->init(view, EarlierHistoryText(*pager),
                      [pager, view, row] { ShowEarlierPiece(*pager, *view, *row); });
            view->add(row);
        }
    }
    ShowMessages(*view, messages, view->count());
    if (view->count() > 0) {
        view->selectAndNotify(view->count() - 1);
    }
}

void KeepDroppedRowsReachable(const String& jid, ChatPanel* view) {
    if (view == nullptr) {
        return;
    }
    view->setRowsDropped([jid, view] {
        // The rows still shown are the newest stored lines: the pager starts
        // below them, so that the head row reaches exactly what was dropped.
        auto pager = std::make_shared<HistoryPager>();
        std::vector<HistoryMessage> shown;
        const int first = view->hasHeadRow() ? 1 : 0;
        if (!pager->open(jid, DateTime::Now()) ||
            !pager->next(view->messageRowsFrom(first), std::numeric_limits<int64_t>::max(),
                         shown)) {
            view->setHeadRow(nullptr);
            return;
        }
        auto* row = new LoadMoreRow();
        row->init(view, EarlierHistoryText(*pager),
                  [pager, view, row] { ShowEarlierPiece(*pager, *view, *row); });
        view->setHeadRow(row);
    });
}

void DeleteHistory(const String& jid) {
    AssertGuiThread();
    if (!settings.historyEnable) {
        return;
    }
    const String folder = HistoryFolder();
    const String prefix = SafeFileName(jid);
    HistoryFolderIndex& index = HistoryFolderIndex::instance();
    std::vector<String> names;
    if (!index.filesOf(folder, prefix, names) || names.empty()) {
        return;
    }
    for (const String& name : names) {
        FileDelete(folder + name);
    }
    index.removed(folder, prefix);
}

void PurgeHistory() {
    PurgeHistoryAt(DateTime::Now());
}

void PurgeHistoryAt(DateTime now) {
    AssertGuiThread();
    if (!settings.historyEnable) {
        return;
    }
    String folder = HistoryFolder();
    std::vector<String> names;
    if (ListDirectory(folder, names) != 0) {
        return;
    }
    // A negative week count would put the cutoff after today and delete it all.
    int64_t weeks = std::max<int64_t>(settings.historyWeeks, 0);
    int64_t cutoffSeconds = std::max<int64_t>(int64_t{now.seconds()} - weeks * SecondsPerWeek, 0);
    String cutoff = DateTime::FromSeconds(static_cast<int32_t>(cutoffSeconds)).FormatDate();
    for (const String& name : names) {
        if (name.length() <= 13 || name.endsWith("/")) {
            continue;
        }
        String date = name.substring(name.length() - 14, name.length() - 4);
        if (IsIsoDate(date) && date < cutoff) {
            FileDelete(folder + name);
        }
    }
    HistoryFolderIndex::instance().forget();
}
