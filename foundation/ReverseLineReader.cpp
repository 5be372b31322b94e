#include "foundation/ReverseLineReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

String decode(const uint8_t* bytes, int count) {
    return String::fromUtf8Bytes(
        std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
}

}  // namespace

ReverseLineReader::ReverseLineReader(int capacity, int maxLine)
    : bytes_(static_cast<size_t>(std::max(capacity, 2))), maxLine_(std::max(maxLine, 0)) {}

int ReverseLineReader::lineLength(const uint8_t* line, int count) const {
    if (maxLine_ == 0 || count <= maxLine_) {
        return count;
    }
    int cut = maxLine_;
    while (cut > 0 && (line[cut] & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

int ReverseLineReader::Open(const String& path) {
    length_ = -1;
    if (file_.open(path) != 0) {
        return -1;
    }
    start_ = static_cast<int>(bytes_.size());
    length_ = 0;
    return 0;
}

bool ReverseLineReader::ReadLine(String& line) {
    line = String();
    if (length_ < 0) {
        return false;
    }
    // Bytes at and after `searched` were looked at by an earlier round of
    // this call and hold no line end.
    int searched = start_ + length_;
    for (;;) {
        uint8_t* held = bytes_.data();
        for (int i = searched - 1; i > start_; --i) {
            if (held[i] == '\n' && held[i - 1] == '\r') {
                int end = start_ + length_;
                line = decode(held + i + 1, lineLength(held + i + 1, end - i - 1));
                length_ = i - 1 - start_;
                return true;
            }
        }
        int capacity = static_cast<int>(bytes_.size());
        // The first held byte may be an LF whose CR has not been read yet.
        int unsearched = std::min(length_, 1);
        if (length_ == capacity && maxLine_ > 0 && capacity > maxLine_ + 1) {
            // A line longer than kept: its end goes, its start is still to
            // come (with the line feed that may begin the held bytes).
            length_ = maxLine_ + 1;
        }
        if (length_ == capacity) {
            std::vector<uint8_t> grown(bytes_.size() * 2);
            std::memcpy(grown.data() + capacity, held, static_cast<size_t>(length_));
            bytes_.swap(grown);
            capacity *= 2;
        } else if (start_ + length_ != capacity) {
            std::memmove(held + capacity - length_, held + start_, static_cast<size_t>(length_));
        }
        held = bytes_.data();
        start_ = capacity - length_;
        int room = capacity - length_;
        int n = file_.read(held, 0, room);
        if (n <= 0) {
            if (length_ > 0) {
                line = decode(held + start_, lineLength(held + start_, length_));
                length_ = -1;
                return true;
            }
            length_ = -1;
            return false;
        }
        if (n < room) {
            std::memmove(held + room - n, held, static_cast<size_t>(n));
        }
        searched = start_ + unsearched;
        start_ -= n;
        length_ += n;
    }
}
