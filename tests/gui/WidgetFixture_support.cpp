#include "WidgetFixture_support.h"

int FixedWidthMetrics::width(const Font& font, const String& text, int start, int length) const {
    ++measured;
    measuredUnits += length;
    int result = 0;
    for (int i = start; i < start + length && i < text.length(); ++i) {
        result += text.charAt(i) == u'W' ? Wide : Unit;
    }
    return result;
}

std::unique_ptr<Image> BlankPicture(int width, int height) {
    return Image::blankDib(width, height);
}

StandInSmileys::StandInSmileys() : smile(BlankPicture(12, 12)), wink(BlankPicture(12, 14)) {}

int StandInSmileys::findSmile(const String& text, int& pictureIndex, String& code) {
    const char* codes[] = {":)", ":-)", "8)"};
    int best = -1;
    for (int i = 0; i < 3; ++i) {
        String candidate(codes[i]);
        int at = text.indexOf(candidate);
        if (at < 0) {
            continue;
        }
        if (best < 0 || at < best || (at == best && candidate.length() > code.length())) {
            best = at;
            pictureIndex = i;
            code = candidate;
        }
    }
    return best;
}

Image* StandInSmileys::getSmileImage(int pictureIndex) {
    switch (pictureIndex) {
        case 0:
            return smile.get();
        case 1:
            return wink.get();
        default:
            return nullptr;
    }
}

std::string LinesOf(const TextLayout& layout) {
    std::string out;
    const String& text = layout.textRef();
    for (int i = 0; i < layout.lineCount(); ++i) {
        if (i > 0) {
            out += "/";
        }
        const TextLine& line = layout.lines()[i];
        for (size_t f = 0; f < line.fragments.size(); ++f) {
            if (f > 0) {
                out += "|";
            }
            const TextFragment& fragment = line.fragments[f];
            out += fragment.isImage()
                       ? std::string("[img]")
                       : text.substring(fragment.start, fragment.start + fragment.length)
                             .toUtf8Bytes();
        }
    }
    return out;
}
