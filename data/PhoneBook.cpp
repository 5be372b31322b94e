#include "data/PhoneBook.h"

#include <algorithm>
#include <utility>

#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "foundation/StringUtil.h"

namespace {

// Larger files are not address books; reading them would only cost memory.
constexpr int MaxPhoneBookBytes = 32 * 1024 * 1024;

String phoneBookFile;  // GUI thread

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string DecodeQuotedPrintable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (text[i] != '=' || i + 1 < text.size()) {
            out += text[i];
        }
    }
    return out;
}

// The components of a structured value split at unescaped ';', each with the
// backslash escapes undone.
std::vector<String> Components(const std::string& value) {
    std::vector<String> parts;
    std::string part;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            part += (next == 'n' || next == 'N') ? '\n' : next;
        } else if (c == ';') {
            parts.push_back(String::fromUtf8Bytes(part).trim());
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(String::fromUtf8Bytes(part).trim());
    return parts;
}

// One content line: its property name and parameters in upper case, and its
// value with any transfer encoding undone.
struct Property {
    std::string name;
    std::vector<std::string> parameters;  // "TYPE=CELL,VOICE", or bare "CELL"
    std::string value;

    bool hasType(const char* type) const {
        for (const std::string& parameter : parameters) {
            size_t start = parameter.compare(0, 5, "TYPE=") == 0 ? 5 : 0;
            std::string list = parameter.substr(start);
            size_t from = 0;
            while (from <= list.size()) {
                size_t comma = std::min(list.find(',', from), list.size());
                std::string item = list.substr(from, comma - from);
                item.erase(std::remove(item.begin(), item.end(), '"'), item.end());
                if (item == type) {
                    return true;
                }
                from = comma + 1;
            }
        }
        return false;
    }
    bool quotedPrintable() const {
        return std::find(parameters.begin(), parameters.end(), "ENCODING=QUOTED-PRINTABLE") !=
                   parameters.end() ||
               std::find(parameters.begin(), parameters.end(), "QUOTED-PRINTABLE") !=
                   parameters.end();
    }
};

bool ParseProperty(const std::string& line, Property& property) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string head = Upper(line.substr(0, colon));
    property.parameters.clear();
    size_t semicolon = head.find(';');
    property.name = head.substr(0, semicolon);
    size_t dot = property.name.rfind('.');
    if (dot != std::string::npos) {
        property.name = property.name.substr(dot + 1);  // "item1.TEL"
    }
    while (semicolon != std::string::npos) {
        size_t next = head.find(';', semicolon + 1);
        property.parameters.push_back(head.substr(semicolon + 1, next - semicolon - 1));
        semicolon = next;
    }
    property.value = line.substr(colon + 1);
    if (property.quotedPrintable()) {
        property.value = DecodeQuotedPrintable(property.value);
    }
    return true;
}

// 0 mobile, 1 work, 2 home, 3 other; -1 for numbers that cannot be called.
int NumberRank(const Property& tel) {
    if (tel.hasType("CELL")) {
        return 0;
    }
    if ((tel.hasType("FAX") || tel.hasType("PAGER")) && !tel.hasType("VOICE")) {
        return -1;
    }
    if (tel.hasType("WORK")) {
        return 1;
    }
    return tel.hasType("HOME") ? 2 : 3;
}

// Physical lines joined into content lines: a line starting with a blank or a
// tab continues the one before, and so does the line after a quoted-printable
// line that ends in a soft break "=".
std::vector<std::string> ContentLines(const std::string& bytes) {
    std::vector<std::string> lines;
    bool softBreak = false;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!lines.empty() && softBreak) {
            lines.back().pop_back();
            lines.back() += line;
        } else if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
        const std::string& joined = lines.back();
        std::string head = Upper(joined.substr(0, joined.find(':')));
        softBreak = !joined.empty() && joined.back() == '=' &&
                    head.find("QUOTED-PRINTABLE") != std::string::npos;
    }
    return lines;
}

}  // namespace

String PhoneBookFile() {
    AssertGuiThread();
    return phoneBookFile.isEmpty() ? UserFolder() + "contacts.vcf" : phoneBookFile;
}

void SetPhoneBookFile(const String& path) {
    AssertGuiThread();
    phoneBookFile = path;
}

std::vector<PhoneBookEntry> ParseVCards(const std::string& bytes) {
    std::vector<PhoneBookEntry> entries;
    PhoneBookEntry entry;
    String formattedName;
    std::vector<std::pair<int, String>> numbers;
    int depth = 0;  // cards nested in a card (AGENT) are not read
    Property property;
    for (const std::string& line : ContentLines(bytes)) {
        if (!ParseProperty(line, property)) {
            continue;
        }
        std::string value = Upper(property.value);
        if (property.name == "BEGIN" && value == "VCARD") {
            if (++depth == 1) {
                entry = PhoneBookEntry();
                formattedName = String();
                numbers.clear();
            }
            continue;
        }
        if (property.name == "END" && value == "VCARD" && depth > 0) {
            if (--depth == 0) {
                if (entry.firstName.isEmpty() && entry.lastName.isEmpty()) {
                    entry.firstName = formattedName;
                }
                std::stable_sort(numbers.begin(), numbers.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (auto& number : numbers) {
                    entry.numbers.push_back(std::move(number.second));
                }
                entries.push_back(std::move(entry));
            }
            continue;
        }
        if (depth != 1) {
            continue;
        }
        std::vector<String> parts = Components(property.value);
        if (property.name == "N") {
            entry.lastName = parts[0];
            entry.firstName = parts.size() > 1 ? parts[1] : String();
        } else if (property.name == "FN") {
            formattedName = parts[0];
        } else if (property.name == "ORG") {
            entry.company = parts[0];
        } else if (property.name == "TEL") {
            String number = parts[0];
            if (number.toLowerCase().startsWith("tel:")) {
                number = number.substring(4).trim();
            }
            int rank = NumberRank(property);
            if (rank >= 0 && !number.isEmpty()) {
                numbers.emplace_back(rank, number);
            }
        }
    }
    return entries;
}

void ReadPhoneBookFile(const String& path, std::vector<PhoneBookEntry>& entries) {
    AssertGuiThread();
    entries.clear();
    int size = FileSize(path);
    if (size <= 0 || size > MaxPhoneBookBytes) {
        return;
    }
    FileReader file;
    if (file.open(path) != 0) {
        return;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    int filled = 0;
    while (filled < size) {
        int n = file.read(reinterpret_cast<uint8_t*>(bytes.data()), filled, size - filled);
        if (n <= 0) {
            break;
        }
        filled += n;
    }
    bytes.resize(static_cast<size_t>(filled));
    entries = ParseVCards(bytes);
}

void ReadPhoneBook(std::vector<PhoneBookEntry>& entries) {
    ReadPhoneBookFile(PhoneBookFile(), entries);
}
