#include "foundation/Utf8Decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/foundation/FakeInputStream.h"
#include "tests/foundation/Utf8Reference.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Everything the decoder gives, max units per call; with xml, whether it
// stopped at a fault.
std::u16string decodeAll(const std::string& bytes, int pieceSize, int max, bool xml = false,
                         bool* stopped = nullptr) {
    FakeInputStream source(bytes, pieceSize);
    Utf8Decoder decoder(1024);
    decoder.Attach(&source);
    std::u16string out;
    char16_t units[256];
    int n;
    while ((n = decoder.Read(units, 3, max, xml)) > 0) {
        EXPECT_LE(n, max);
        out.append(units + 3, static_cast<size_t>(n));
    }
    if (stopped != nullptr) {
        *stopped = decoder.ForbiddenAhead();
    } else {
        EXPECT_EQ(decoder.GetBytesRead(), static_cast<int>(bytes.size()));
    }
    return out;
}

// Decodes text as an XML stream in every split (or in those given) and
// compares with the reference.
void expectAsReference(const std::string& text, const char* what,
                       std::initializer_list<int> pieces = {1, 2, 3, 7, 1000},
                       std::initializer_list<int> maxes = {1, 2, 3, 50}) {
    bool expectedStop = false;
    const std::u16string expected = ReferenceXmlDecode(text, &expectedStop);
    for (int piece : pieces) {
        for (int max : maxes) {
            bool stopped = false;
            EXPECT_EQ(decodeAll(text, piece, max, true, &stopped), expected)
                << what << " piece " << piece << " max " << max;
            EXPECT_EQ(stopped, expectedStop) << what << " piece " << piece << " max " << max;
        }
    }
}

}  // namespace

TEST(Utf8Decoder, DecodesAcrossEverySplit) {
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    const Case cases[] = {
        {"plain ascii", u"plain ascii"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        // Above U+FFFF: a surrogate pair, not the truncated low 16 bits.
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        // Lenient: ASCII inside a sequence is emitted and the sequence goes on.
        {"\xC3"
         "a\xA9",
         u"a\u00E9"},
        // A stray continuation gives nothing; a lead byte drops an open sequence.
        {"\x80x\xE2\x82"
         "b\xC3\xA9",
         u"xb\u00E9"},
    };
    for (const Case& c : cases) {
        for (int piece : {1, 2, 3, 1000}) {
            for (int max : {1, 2, 50}) {
                EXPECT_EQ(decodeAll(c.bytes, piece, max), c.units)
                    << c.bytes << " piece " << piece << " max " << max;
            }
        }
    }
}

// Whole sequences of text that is not ASCII are decoded a run at a time;
// whatever the bytes, the units must be those of the byte-at-a-time path.
TEST(Utf8Decoder, RunsOfSequencesDecodeAsByteAtATime) {
    auto oneByOne = [](const std::string& bytes) {
        Utf8Accumulator accumulator;
        std::u16string out;
        for (char b : bytes) {
            accumulator.feed(static_cast<uint8_t>(b), [&](char16_t u) { out += u; });
        }
        return out;
    };
    std::vector<std::string> texts = {
        "Привет, мир! 你好世界 😀😃 mixed текст",
        // Beyond U+10FFFF, overlong, five- and six-byte leads.
        "\xF4\x90\x80\x80 \xF7\xBF\xBF\xBF \xC0\x80 \xE0\x80\x80 \xF8\x88\x80\x80\x80 "
        "\xFC\x84\x80\x80\x80\x80",
        // Cut sequences before ASCII, before another lead, at the end;
        // continuations past a whole sequence.
        "\xD0\xBF\xD0"
        "a\xE4\xBD\xD0\xBF\xF0\x9F\x98"
        "x\xC3\xA9\x80\x80\xBF\xE4",
    };
    // Bytes of UTF-8's shapes in a random order, the same every run.
    std::minstd_rand random(7);
    const uint8_t kBytes[] = {'a',  ' ',  '\r', '\n', 0x80, 0xBF, 0x9F,
                              0xC3, 0xD0, 0xE4, 0xEF, 0xF0, 0xF4, 0xF8};
    for (int t = 0; t < 20; ++t) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += static_cast<char>(kBytes[random() % sizeof kBytes]);
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const std::u16string expected = oneByOne(text);
        for (int piece : {1, 2, 3, 7, 1000}) {
            for (int max : {1, 2, 3, 50}) {
                EXPECT_EQ(decodeAll(text, piece, max), expected)
                    << text << " piece " << piece << " max " << max;
            }
        }
    }
}

// An XML stream takes only well-formed UTF-8, in the fast paths that take
// runs of sequences as in the byte-at-a-time one. The first rows are faults
// once put into those fast paths that every other test here let pass.
TEST(Utf8Decoder, XmlStreamStopsAtWhatIsNotUtf8OrXml) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string units;  // before the stop
    };
    const Case cases[] = {
        {"overlong two-byte lead inside a run", "\xD0\xBF\xD0\xBF\xC1\x81\xD0\xBF", u"пп"},
        {"U+FFFE inside a three-byte run", "\xE4\xBD\xA0\xEF\xBF\xBE\xE4\xBD\xA0", u"你"},
        {"control inside an ASCII word before a sequence",
         "\xC3\xA9"
         "abc\x01"
         "defgh\xC3\xA9",
         u"éabc"},
        {"control inside an ASCII word at the start", "abcdef\x02gh\xC3\xA9", u"abcdef"},
        {"surrogate inside a three-byte run", "\xE4\xBD\xA0\xED\xA0\x80\xE4\xBD\xA0", u"你"},
        {"above U+10FFFF after an emoji", "\xF0\x9F\x98\x80\xF4\x90\x80\x80", u"😀"},
        {"lead F5 after an emoji", "\xF0\x9F\x98\x80\xF5\x80\x80\x80", u"😀"},
        {"overlong three-byte after a run", "\xE4\xBD\xA0\xE0\x80\xAF", u"你"},
        {"overlong four-byte after an emoji", "\xF0\x9F\x98\x80\xF0\x8F\xBF\xBF", u"😀"},
        // A run of four-byte sequences that looked only at the continuations
        // took a three-byte one and the stray byte after it as one more.
        {"three-byte sequence and a stray continuation after an emoji",
         "\xF0\x9F\x98\x80\xE2\x80\x80\x80", u"😀\u2000"},
        {"stray continuation after a word", "word\x80", u"word"},
        {"ASCII inside a sequence",
         "\xC3"
         "a",
         u""},
        {"cut at the end", "ok\xF0\x9F\x98", u"ok"},
        // In pieces of seven the last piece ends with the lead, and the
        // buffer still holds a continuation of the first piece just past
        // it: a look past the bytes read took the two for a character.
        {"cut at the end after a piece that would complete it",
         "a\xD0\xBF\xD0\xBF\xD0\xBF"
         "x\xD0",
         u"aпппx"},
        {"U+FFFF", "a\xEF\xBF\xBF", u"a"},
    };
    for (const Case& c : cases) {
        for (int piece : {1, 2, 3, 7, 1000}) {
            for (int max : {1, 2, 3, 50}) {
                bool stopped = false;
                EXPECT_EQ(decodeAll(c.bytes, piece, max, true, &stopped), c.units)
                    << c.what << " piece " << piece << " max " << max;
                EXPECT_TRUE(stopped) << c.what << " piece " << piece << " max " << max;
            }
        }
        // The table's rows agree with the reference, too.
        bool stopped = false;
        EXPECT_EQ(ReferenceXmlDecode(c.bytes, &stopped), c.units) << c.what;
    }
}

// Random mixes of well-formed sequences of every length, the edges of
// RFC 3629's table, malformed bytes, controls and line ends, against the
// reference.
TEST(Utf8Decoder, XmlStreamAgreesWithTheReferenceOnRandomMixes) {
    const std::vector<std::string> pieces = {
        "a",
        "word ",
        "longer words here ",
        "\r",
        "\n",
        "\r\n",
        "\t",
        "\x01",
        "\xC3\xA9",
        "\xD0\xBF\xD1\x80",
        "\xC2\x80",
        "\xDF\xBF",
        "\xE4\xBD\xA0",
        "\xE0\xA0\x80",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xEF\xBF\xBD",
        "\xEF\xBF\xBE",
        "\xEF\xBF\xBF",
        "\xF0\x9F\x98\x80",
        "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF",
        // Not UTF-8.
        "\xC0\xBC",
        "\xC1\x81",
        "\xE0\x9F\xBF",
        "\xED\xA0\x80",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFF",
        "\x80",
        "\xE4\xBD",
        "\xF0\x9F\x98",
    };
    std::minstd_rand random(11);
    for (int t = 0; t < 300; ++t) {
        // Mostly well-formed, so that the stop comes at many depths.
        std::string text;
        const size_t bad = 21;
        for (int i = 0; i < 60; ++i) {
            size_t k = random() % pieces.size();
            if (k >= bad && random() % 8 != 0) {
                k = random() % bad;
            }
            text += pieces[k];
        }
        expectAsReference(text, ("mix " + std::to_string(t)).c_str());
    }
}

// Each byte of each row of RFC 3629's table, ASCII's too, at the edges of
// its range and one past them, the controls around those XML allows, and
// the characters at the limits of each length, of XML and of UTF-16, inside
// a run of sequences of their length (where the fast paths take whole runs)
// and after it, against the reference. A fast path that let a low surrogate
// (ED B0 80) through, or moved any edge, is caught here. Near the end of
// the bytes each is read in every split; then, with sixteen bytes or more
// after it, by the loop that looks at no bound, after 0 to 16 letters (so
// that a run of ASCII before it ends at each place of a block of sixteen),
// at the start of the bytes and after a sequence. A run goes on through the
// ASCII between its sequences: each edge comes also after a blank or a short
// word inside a run of its length.
TEST(Utf8Decoder, XmlStreamHoldsEveryEdgeInsideARunOfEachLength) {
    // A run of each length: eight ASCII letters, and whole words of
    // Cyrillic, CJK and emoji.
    const std::string runs[] = {"", "abcdefgh", "\xD0\xBF\xD1\x80\xD0\xB8",
                                "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96",
                                "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"};
    // The same with ASCII between the sequences, ending with a blank.
    const std::string spaced[] = {"", "ab cd ", "\xD0\xBF \xD1\x80 ok ",
                                  "\xE4\xBD\xA0 a \xE5\xA5\xBD ",
                                  "\xF0\x9F\x98\x80 ok \xF0\x9F\x98\x81 "};
    struct Edge {
        int length;
        std::string sequence;
        std::string what;
    };
    std::vector<Edge> edges;
    for (const Utf8Row& row : kUtf8Rows) {
        for (int k = 0; k < row.length; ++k) {
            for (int edge : {row.low[k] - 1, int(row.low[k]), int(row.high[k]), row.high[k] + 1}) {
                if (edge < 0 || edge > 0xFF) {
                    continue;
                }
                // The other bytes at the low and at the high end of their ranges.
                for (bool high : {false, true}) {
                    std::string sequence;
                    for (int j = 0; j < row.length; ++j) {
                        sequence += static_cast<char>(j == k ? edge
                                                      : high ? row.high[j]
                                                             : row.low[j]);
                    }
                    char what[64];
                    std::snprintf(what, sizeof what, "length %d, byte %d at %02X (%s)", row.length,
                                  k + 1, edge, high ? "others high" : "others low");
                    edges.push_back({row.length, sequence, what});
                }
            }
        }
    }
    for (int control : {0x01, 0x08, 0x09, 0x0A, 0x0B, 0x0D, 0x1F, 0x20}) {
        char what[32];
        std::snprintf(what, sizeof what, "ASCII %02X", control);
        edges.push_back({1, std::string(1, static_cast<char>(control)), what});
    }
    const Edge limits[] = {
        {1, "\x7F", "U+007F"},
        {2, "\xC2\x80", "U+0080"},
        {2, "\xDF\xBF", "U+07FF"},
        {3, "\xE0\xA0\x80", "U+0800"},
        {3, "\xED\x9F\xBF", "U+D7FF"},
        {3, "\xED\xA0\x80", "U+D800"},
        {3, "\xED\xBF\xBF", "U+DFFF"},
        {3, "\xEE\x80\x80", "U+E000"},
        {3, "\xEF\xBF\xBD", "U+FFFD"},
        {3, "\xEF\xBF\xBE", "U+FFFE"},
        {3, "\xEF\xBF\xBF", "U+FFFF"},
        {4, "\xF0\x90\x80\x80", "U+10000"},
        {4, "\xF4\x8F\xBF\xBF", "U+10FFFF"},
        {4, "\xF4\x90\x80\x80", "U+110000"},
    };
    edges.insert(edges.end(), std::begin(limits), std::end(limits));
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const Edge& e : edges) {
        const std::string& run = runs[e.length];
        expectAsReference(run + run + e.sequence + run, e.what.c_str());
        expectAsReference(spaced[e.length] + spaced[e.length] + e.sequence + spaced[e.length],
                          (e.what + " after a blank in a run").c_str());
        for (const char* before : {"", "\xD0\xBF"}) {
            for (size_t shift = 0; shift <= 16; ++shift) {
                const std::string what = e.what + " after " + std::to_string(shift) + " letters" +
                                         (*before != 0 ? " after a sequence" : "");
                expectAsReference(
                    before + letters.substr(0, shift) + run + run + e.sequence + run + letters,
                    what.c_str(), {1000}, {50, 200});
                expectAsReference(before + letters.substr(0, shift) + spaced[e.length] +
                                      letters.substr(0, shift) + e.sequence + spaced[e.length] +
                                      letters,
                                  (what + " in a spaced run").c_str(), {1000}, {50, 200});
            }
        }
    }
}

// The files this program reads itself keep the lenient decoding: well-formed
// text reads as the reference reads it, and malformed bytes are repaired as
// the byte-at-a-time path repairs them (RunsOfSequencesDecodeAsByteAtATime).
TEST(Utf8Decoder, FilesStayLenient) {
    const std::string wellFormed =
        "caf\xC3\xA9 \xE4\xBD\xA0 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xED\x9F\xBF\t\n";
    bool stopped = true;
    const std::u16string expected = ReferenceXmlDecode(wellFormed, &stopped);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(decodeAll(wellFormed, 3, 50), expected);
    // Overlong 'A', a surrogate and a value above U+10FFFF are not refused.
    EXPECT_EQ(decodeAll("\xC1\x81\xED\xA0\x80\xF4\x90\x80\x80", 1000, 50), u"A\xD800\xFFFD");
}

TEST(Utf8Decoder, NoSourceOrExhausted) {
    Utf8Decoder decoder(16);
    char16_t out[4];
    EXPECT_EQ(decoder.Read(out, 0, 4), -1);

    FakeInputStream empty("", 4);
    decoder.Attach(&empty);
    EXPECT_EQ(decoder.Read(out, 0, 4), -1);
}

TEST(Utf8Decoder, BytesReadCountsSourceBytesAndSurvivesAttach) {
    FakeInputStream first(std::string(40, 'a'), 100);
    Utf8Decoder decoder(16);
    decoder.Attach(&first);
    char16_t out[8];
    EXPECT_EQ(decoder.Read(out, 0, 8), 8);
    EXPECT_EQ(decoder.GetBytesRead(), 16);  // one fill of the buffer

    FakeInputStream second("\xC3", 100);
    decoder.Attach(&second);
    EXPECT_EQ(decoder.GetBytesRead(), 16);
    // The half sequence of the old source is forgotten, and so is this one.
    EXPECT_EQ(decoder.Read(out, 0, 8), -1);
    EXPECT_EQ(decoder.GetBytesRead(), 17);
    decoder.SetBytesRead(0);
    EXPECT_EQ(decoder.GetBytesRead(), 0);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
