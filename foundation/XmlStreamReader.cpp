#include "foundation/XmlStreamReader.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads that an incomplete element may take before the reader first checks,
// cheaply, whether the newest units could have completed it.
constexpr int kFullScans = 3;

}  // namespace

XmlStreamReader::XmlStreamReader(int capacity, int maxStanzaUnits)
    : units_(new char16_t[static_cast<size_t>(std::max(capacity, 16))]),
      capacity_(std::max(capacity, 16)),
      maxUnits_(maxStanzaUnits) {}

void XmlStreamReader::Attach(Utf8Decoder* decoder) {
    decoder_ = decoder;
    start_ = 0;
    length_ = 0;
    view_.Init(units_.get(), 0, 0);
    closed_ = false;
    tooLarge_ = false;
}

bool XmlStreamReader::NextStanza(XmlView& out) {
    out = XmlView();
    if (decoder_ == nullptr || closed_) {
        return false;
    }
    int reads = 0;
    int last = 0;
    for (;;) {
        int e;
        if (reads < kFullScans) {
            e = view_.FindElementEnd(start_);
        } else {
            e = view_.FindEndTagBackward(start_, start_ + length_ - last);
            if (e >= 1) {
                e = view_.FindElementEnd(start_);
            }
        }
        if (e >= 0) {
            out.Init(units_.get(), start_, e - start_);
            length_ -= e - start_;
            start_ = e;
            return true;
        }
        if (e == -2 || !MakeRoom()) {
            closed_ = true;
            return false;
        }
        last = decoder_->Read(units_.get(), start_ + length_, capacity_ - start_ - length_);
        if (last <= 0) {
            closed_ = true;
            return false;
        }
        length_ += last;
        view_.Reset(units_.get(), start_, length_);
        ++reads;
    }
}

// Frees space after the unconsumed units: moves them to the front, or grows
// the buffer when one incomplete element fills it. False when that element
// has reached the size limit.
bool XmlStreamReader::MakeRoom() {
    if (start_ > 0) {
        std::memmove(units_.get(), units_.get() + start_,
                     static_cast<size_t>(length_) * sizeof(char16_t));
        start_ = 0;
    } else if (length_ == capacity_) {
        if (capacity_ >= maxUnits_) {
            tooLarge_ = true;
            return false;
        }
        int grown = std::min(capacity_ * 2, std::max(maxUnits_, capacity_));
        std::unique_ptr<char16_t[]> units(new char16_t[static_cast<size_t>(grown)]);
        std::memcpy(units.get(), units_.get(), static_cast<size_t>(length_) * sizeof(char16_t));
        units_ = std::move(units);
        capacity_ = grown;
    }
    view_.Reset(units_.get(), start_, length_);
    return true;
}
