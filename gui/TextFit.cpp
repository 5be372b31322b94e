#include "gui/TextFit.h"

#include <algorithm>
#include <vector>

#include "gui/Measure.h"
#include "platform/gui/TextClusters.h"

namespace {

constexpr char16_t Ellipsis = u'\u2026';
constexpr int FirstWindow = 64;

// Where the characters of a text start, found for as long a beginning of
// it as has been asked about: a title of 100,000 units that shows 40 of
// them never looks past the first few hundred.
class PrefixClusters {
  public:
    explicit PrefixClusters(const String& text) : text_(text) {}

    bool isBoundary(int i) {
        if (i <= 0 || i >= text_.length()) {
            return true;
        }
        // A cut beginning ends in a false boundary: look one unit past i.
        if (i + 1 >= static_cast<int>(starts_.size()) && !whole_) {
            int size = std::max(FirstWindow, 2 * static_cast<int>(starts_.size()));
            while (size <= i + 1) {
                size *= 2;
            }
            whole_ = size >= text_.length();
            size = std::min(size, text_.length());
            starts_ = GraphemeStarts(std::u16string_view(text_.units()).substr(0, size));
        }
        return starts_[static_cast<size_t>(i)];
    }

  private:
    const String& text_;
    std::vector<bool> starts_;
    bool whole_ = false;
};

}  // namespace

int FittingEnd(int from, int end, const std::function<bool(int)>& isBoundary,
               const std::function<bool(int)>& fits) {
    // The first boundary at or after at, end at the latest.
    auto boundaryFrom = [&](int at) {
        at = std::min(at, end);
        while (at < end && !isBoundary(at)) {
            ++at;
        }
        return at;
    };
    int fitting = from;
    int failing = end + 1;  // none known yet
    for (int step = 1; failing > end;) {
        const int probe = boundaryFrom(fitting + step);
        if (!fits(probe)) {
            failing = probe;
        } else if (probe == end) {
            return end;
        } else {
            fitting = probe;
            step *= 2;
        }
    }
    while (true) {
        int probe = boundaryFrom(fitting + std::max(1, (failing - fitting) / 2));
        if (probe >= failing) {
            // The middle lies in the character that ends at failing.
            probe = boundaryFrom(fitting + 1);
            if (probe >= failing) {
                return fitting;
            }
        }
        if (fits(probe)) {
            fitting = probe;
        } else {
            failing = probe;
        }
    }
}

bool TextFits(const Font& font, const String& text, int room) {
    PrefixClusters clusters(text);
    const int end = text.length();
    return end == 0 ? TextWidth(font, text) <= room
                    : FittingEnd(
                          0, end, [&](int i) { return clusters.isBoundary(i); },
                          [&](int n) {
                              return TextMetrics::current().width(font, text, 0, n) <= room;
                          }) == end;
}

String FittedText(const String& text, const Font& font, int room) {
    if (room <= 0 || TextFits(font, text, room)) {
        return text;
    }
    return FittedTextBy(text, [&](const String& shown) { return TextWidth(font, shown) <= room; });
}

String FittedTextBy(const String& text, const std::function<bool(const String&)>& fits) {
    PrefixClusters clusters(text);
    auto cut = [&](int n) { return text.substring(0, n).trim() + String::Unit(Ellipsis); };
    const int end = text.length();
    int n = FittingEnd(
        0, end, [&](int i) { return clusters.isBoundary(i); }, [&](int k) { return fits(cut(k)); });
    // The whole text did not fit: a cut leaves something out.
    while (n == end && n > 0) {
        --n;
        while (n > 0 && !clusters.isBoundary(n)) {
            --n;
        }
    }
    return n > 0 ? cut(n) : String(String::Unit(Ellipsis));
}
