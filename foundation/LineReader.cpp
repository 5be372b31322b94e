#include "foundation/LineReader.h"

#include <algorithm>

LineReader::LineReader(int capacity) : units_(static_cast<size_t>(std::max(capacity, 2))) {}

int LineReader::Open(const String& path) {
    length_ = -1;
    decoder_.Attach(nullptr);
    if (file_.open(path) != 0) {
        return -1;
    }
    decoder_.Attach(&file_);
    start_ = 0;
    length_ = 0;
    return 0;
}

bool LineReader::ReadLine(String& line) {
    line = String();
    if (length_ < 0) {
        return false;
    }
    // Held units before start_ + searched hold no CR LF; the last of them may
    // be a CR whose LF has not been read yet.
    int searched = 0;
    for (;;) {
        const char16_t* held = units_.data() + start_;
        for (int i = std::max(searched - 1, 0); i + 1 < length_; ++i) {
            if (held[i] == u'\r' && held[i + 1] == u'\n') {
                line = String(held, i);
                start_ += i + 2;
                length_ -= i + 2;
                return true;
            }
        }
        searched = length_;
        if (start_ > 0) {
            std::copy(units_.begin() + start_, units_.begin() + start_ + length_, units_.begin());
            start_ = 0;
        }
        if (length_ == static_cast<int>(units_.size())) {
            units_.resize(units_.size() * 2);
        }
        int capacity = static_cast<int>(units_.size());
        int n = decoder_.Read(units_.data(), length_, capacity - length_);
        if (n <= 0) {
            bool heldAny = length_ > 0;
            if (heldAny) {
                line = String(units_.data(), length_);
            }
            length_ = -1;
            return heldAny;
        }
        length_ += n;
    }
}
