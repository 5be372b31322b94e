/*
 * Writes an SRV query and reads its reply as raw DNS messages, with no socket and no state kept
 * between calls. The query is a 12-byte header followed by one question. The reader walks the
 * reply front to back with a single position: it steps over the questions, then goes from answer
 * to answer by their lengths until a usable SRV record ends the search.
 */
#include "net/DnsSrvMessage.h"

#include "foundation/ByteOrder.h"

namespace {

constexpr int kHeaderLength = 12;
constexpr uint16_t kTypeSrv = 33;
constexpr uint16_t kClassIn = 1;

void PutU16(std::vector<uint8_t>* out, uint16_t value) {
    out->push_back(static_cast<uint8_t>(value >> 8));
    out->push_back(static_cast<uint8_t>(value));
}

// Steps over a name at pos: labels up to a zero byte, or a two-byte
// compression pointer (which ends the name). The position after it, or -1
// when it runs past end.
int SkipName(const uint8_t* data, int pos, int end) {
    while (pos < end) {
        uint8_t len = data[pos];
        if (len == 0) {
            return pos + 1;
        }
        if ((len & 0xC0) == 0xC0) {
            return pos + 2 <= end ? pos + 2 : -1;
        }
        pos += 1 + len;
    }
    return -1;
}

// The target of an SRV record: uncompressed labels from pos to a zero byte,
// all inside [pos, end). False for a pointer, an over-long label or name, or
// a name that does not end inside the record.
bool ReadTarget(const uint8_t* data, int pos, int end, std::string* host) {
    std::string text;
    int wire = 0;
    while (pos < end) {
        uint8_t len = data[pos];
        if (len == 0) {
            *host = text;
            return true;
        }
        wire += 1 + len;
        // A pointer's first byte is at least 0xC0, or 192, so the label limit of 63 refuses it
        // too. The extra 1 is the closing zero byte: "abc.de" takes 4 + 3 + 1 = 8 bytes.
        if (len > kDnsMaxLabel || wire + 1 > kDnsMaxWireName || pos + 1 + len > end) {
            return false;
        }
        if (!text.empty()) {
            text += '.';
        }
        text.append(reinterpret_cast<const char*>(data + pos + 1), len);
        pos += 1 + len;
    }
    return false;
}

}  // namespace

bool BuildSrvQuery(const std::string& name, uint16_t id, std::vector<uint8_t>* out) {
    std::string dotted = name;
    if (!dotted.empty() && dotted.back() == '.') {
        dotted.pop_back();
    }
    std::vector<uint8_t> query;
    PutU16(&query, id);
    // Only the recursion-desired flag is set; one question follows, and zero for the three other
    // section counts.
    PutU16(&query, 0x0100);
    PutU16(&query, 1);
    for (int i = 0; i < 3; ++i) {
        PutU16(&query, 0);
    }
    size_t start = 0;
    while (true) {
        size_t dot = dotted.find('.', start);
        size_t end = dot == std::string::npos ? dotted.size() : dot;
        size_t len = end - start;
        // An empty name, "a..b" and a second trailing dot all end here with a label of length 0.
        if (len == 0 || len > kDnsMaxLabel) {
            return false;
        }
        query.push_back(static_cast<uint8_t>(len));
        query.insert(query.end(), dotted.begin() + start, dotted.begin() + end);
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    query.push_back(0);
    // So far query holds the header and the name with its zero byte, so the difference is the wire
    // length.
    if (query.size() - kHeaderLength > kDnsMaxWireName) {
        return false;
    }
    PutU16(&query, kTypeSrv);
    PutU16(&query, kClassIn);
    *out = std::move(query);
    return true;
}

int ReadSrvAnswer(const uint8_t* data, int length, uint16_t id, SrvTarget* out) {
    if (length < kHeaderLength || ReadU16(data) != id) {
        return kSrvOtherId;
    }
    uint16_t flags = ReadU16(data + 2);
    // The mask keeps the response bit and the four opcode bits: 0x8180 passes as a reply to a
    // standard query, while 0x0100, a query, does not.
    if ((flags & 0xF800) != 0x8000) {
        return kSrvNotResponse;
    }
    if ((flags & 0x000F) != 0) {
        return flags & 0x000F;
    }
    int questions = ReadU16(data + 4);
    int answers = ReadU16(data + 6);
    int pos = kHeaderLength;
    for (int i = 0; i < questions; ++i) {
        pos = SkipName(data, pos, length);
        if (pos < 0 || pos + 4 > length) {
            return kSrvBogusQuestion;
        }
        pos += 4;
    }
    for (int i = 0; i < answers; ++i) {
        pos = SkipName(data, pos, length);
        // Type, class, time to live and data length take 2 + 2 + 4 + 2 = 10 bytes.
        if (pos < 0 || pos + 10 > length) {
            return kSrvBogusAnswer;
        }
        uint16_t type = ReadU16(data + pos);
        uint16_t klass = ReadU16(data + pos + 2);
        int rdlength = ReadU16(data + pos + 8);
        pos += 10;
        if (rdlength > length - pos) {
            return kSrvBogusAnswer;
        }
        if (type == kTypeSrv && klass == kClassIn && rdlength >= 12) {
            SrvTarget target;
            // Priority and weight, 2 bytes each, come first and are not used; the port is at 4 and
            // the target at 6.
            target.port = ReadU16(data + pos + 4);
            if (!ReadTarget(data, pos + 6, pos + rdlength, &target.host)) {
                return kSrvBogusAnswer;
            }
            *out = std::move(target);
            return kSrvFound;
        }
        pos += rdlength;
    }
    return kSrvNoRecord;
}
