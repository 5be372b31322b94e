/*
 * Cuts one run into an ordered list of smaller runs, for emphasis, for links or for smileys. Each
 * pass walks the text from left to right, sends the stretch before a match out as plain text, then
 * the match in its own style. Everything plain goes through addText, which drops empty stretches,
 * so a match at the very start or end leaves no empty run beside it. ParseMarkup is built from two
 * SplitEmphasis passes, one for each delimiter.
 */
#include "gui/RunBuilders.h"

#include "gui/SmileySource.h"

namespace {

constexpr int MaxSmileysPerRun = 20;

// A text-only run in the style of model.
TextRun plainLike(const TextRun& model, const String& text, const Font& font) {
    return TextRun(text, font, model.selectedColour, model.colour, nullptr, model.unbreakable);
}

void addText(std::vector<TextRun>& out, const TextRun& model, const String& text,
             const Font& font) {
    if (!text.isEmpty()) {
        out.push_back(plainLike(model, text, font));
    }
}

bool isBreak(char16_t unit) {
    return unit == u' ' || unit == u'\n';
}

// The delimiters themselves are not in the set, so a mark directly followed by another mark does
// not close an emphasis.
bool endsEmphasis(char16_t unit) {
    return String(" ?!.,;:\n").indexOf(String(unit)) >= 0;
}

// Empty once every delimiter of this kind is a space and spaces are trimmed.
bool blankWithout(String text, char16_t delimiter) {
    text.replace(delimiter, u' ');
    return text.trim().isEmpty();
}

}  // namespace

std::vector<TextRun> SplitEmphasis(const TextRun& run, char16_t delimiter) {
    int bit = delimiter == u'*' ? Font::StyleBold : Font::StyleItalic;
    const Font& plain = run.font;
    Font styled(plain.face(), plain.style() | bit, plain.size());
    // The run already has this style, so it goes back whole, with its marks still in the text.
    if (styled.style() == plain.style()) {
        return {run};
    }
    const String& text = run.text;
    String mark(delimiter);
    std::vector<TextRun> out;
    int p = 0;
    while (p < text.length()) {
        int o = text.indexOf(mark, p);
        if (o < 0) {
            addText(out, run, text.substring(p), plain);
            break;
        }
        addText(out, run, text.substring(p, o), plain);
        // An opening mark must start the text or follow a space or line break. In "2*3" the star
        // follows a digit, so it goes out as plain text and the search resumes behind it.
        if (o > 0 && !isBreak(text.charAt(o - 1))) {
            addText(out, run, mark, plain);
            p = o + 1;
            continue;
        }
        int from = o + 1;
        for (;;) {
            int k = text.indexOf(mark, from);
            if (k < 0) {
                addText(out, run, text.substring(o), plain);
                return out;
            }
            // A mark after a space cannot close, but it can open. In "*a *b*" the text "*a " goes
            // out plain, the second star becomes the new opening mark, and "b" is styled.
            if (isBreak(text.charAt(k - 1))) {
                addText(out, run, text.substring(o, k), plain);
                o = k;
                from = k + 1;
                continue;
            }
            // A mark inside a word, as the second star in "*a*b*", neither closes nor opens; the
            // search for a closing mark goes on from the same opening one.
            if (k != text.length() - 1 && !endsEmphasis(text.charAt(k + 1))) {
                from = k + 1;
                continue;
            }
            String inner = text.substring(o + 1, k);
            // With nothing but marks and spaces inside, the delimiters stay: "***" is shown whole
            // in the new style instead of shrinking to one star.
            bool blank = blankWithout(inner, u'*') || blankWithout(inner, u'_');
            addText(out, run, blank ? text.substring(o, k + 1) : inner, styled);
            p = k + 1;
            break;
        }
    }
    return out;
}

std::vector<TextRun> ParseMarkup(const TextRun& run) {
    if (run.text.isEmpty()) {
        return {};
    }
    TextRun work = run;
    work.text = String();
    for (char16_t unit : run.text.units()) {
        if (unit == u'\t') {
            work.text += "    ";
        } else {
            work.text += unit;
        }
    }
    // The outer delimiter has to go first. In "_*x*_" the star follows an underscore, so a first
    // pass for stars would find no opening mark; once the underscores are gone, it starts the
    // text.
    char16_t first = work.text.charAt(0) == u'_' ? u'_' : u'*';
    char16_t second = first == u'_' ? u'*' : u'_';
    std::vector<TextRun> kept;
    for (const TextRun& piece : SplitEmphasis(work, first)) {
        // The first pass also cuts at literal marks: "x _2*3_" comes back as "x _2", "*" and "3_".
        // Joining neighbours of equal style lets the second pass see the whole underscore pair.
        if (!kept.empty() && kept.back().font.style() == piece.font.style()) {
            kept.back().text += piece.text;
        } else {
            kept.push_back(piece);
        }
    }
    std::vector<TextRun> out;
    for (const TextRun& piece : kept) {
        for (TextRun& part : SplitEmphasis(piece, second)) {
            out.push_back(std::move(part));
        }
    }
    return out;
}

std::vector<TextRun> FindLinks(const TextRun& run) {
    const String& text = run.text;
    std::vector<TextRun> out;
    int plainFrom = 0;
    int wordFrom = 0;
    for (int i = 0; i < text.length(); ++i) {
        // A word ends at its separator or at the last character of the text, so the final word is
        // tested too.
        if (!isBreak(text.charAt(i)) && i != text.length() - 1) {
            continue;
        }
        String word = text.substring(wordFrom, i + 1);
        String lower = word.toLowerCase();
        if (lower.startsWith("http://") || lower.startsWith("https://") ||
            lower.startsWith("www.") || lower.indexOf("@conference.") >= 0) {
            // Plain words since the last link go out as one run. For a link word at positions 4 to
            // 9, that is the text from 0 to 3, and the next plain stretch starts at 10.
            addText(out, run, text.substring(plainFrom, wordFrom), run.font);
            TextRun link = plainLike(run, word, run.font);
            link.link = true;
            out.push_back(link);
            plainFrom = i + 1;
        }
        wordFrom = i + 1;
    }
    addText(out, run, text.substring(plainFrom), run.font);
    return out;
}

std::vector<TextRun> SplitSmileys(const TextRun& run, SmileySource& smileys) {
    std::vector<TextRun> out;
    String work = run.text;
    for (int found = 0; found < MaxSmileysPerRun; ++found) {
        int index = -1;
        String code;
        int at = smileys.findSmile(work, index, code);
        // An empty code would not shorten the remaining text, so it ends the search just as no
        // match does.
        if (at < 0 || code.isEmpty()) {
            break;
        }
        addText(out, run, work.substring(0, at), run.font);
        out.push_back(TextRun(code, run.font, run.selectedColour, run.colour,
                              smileys.getSmileImage(index), false));
        work = work.substring(at + code.length());
    }
    addText(out, run, work, run.font);
    return out;
}
