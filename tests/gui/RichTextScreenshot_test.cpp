// links: data
#include <gtest/gtest.h>

#include "GuiFixture_support.h"
#include "Reference_support.h"
#include "WidgetFixture_support.h"
#include "gui/Canvas.h"
#include "gui/NativeEdit.h"
#include "gui/RichLabel.h"
#include "gui/RunBuilders.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int LabelX = 10;
constexpr int LabelY = 10;
constexpr uint32_t LinkColour = 0x0000EE;

// A chat line as the chat view builds it: markup, then links (tagged with
// their index), then smileys.
std::vector<TextRun> ChatRuns(const String& text, SmileySource& smileys,
                              std::vector<String>& links) {
    std::vector<TextRun> out;
    for (const TextRun& styled : ParseMarkup(TextRun(text, Font(), 0, 0))) {
        // Taken by value because a link's colours are changed before it is stored.
        for (TextRun piece : FindLinks(styled)) {
            if (piece.link) {
                // The stored address is trimmed, while the run keeps its text as it is for
                // drawing.
                links.push_back(piece.text.trim());
                piece.colour = LinkColour;
                // The address is already in the list, so its size is the index plus one: the first
                // link gets 0x010000EE. A tag of 0 is thereby left for plain text.
                piece.selectedColour = (static_cast<uint32_t>(links.size()) << 24) | LinkColour;
                out.push_back(piece);
                // Links skip the smiley search, so characters inside an address cannot turn into a
                // picture.
                continue;
            }
            for (const TextRun& part : SplitSmileys(piece, smileys)) {
                out.push_back(part);
            }
        }
    }
    return out;
}

class ChatScreen : public RecordingScreen {
  public:
    // Each translate is undone, so the label and the edit are both placed from the screen's own
    // origin. The edit pointer must be set before the first paint, since it is used without a
    // check.
    void paint(Canvas& canvas) override {
        canvas.translate(LabelX, LabelY);
        label.paint(canvas, true);
        canvas.translate(-LabelX, -LabelY);
        // The edit sits ten pixels below the label, however many lines the text wraps to.
        int below = LabelY + label.getHeight() + 10;
        canvas.translate(LabelX, below);
        edit->place(canvas);
        canvas.translate(-LabelX, -below);
    }
    RichLabel label;
};

TEST(RichTextScreenshot, WrapsLinksSmileysAndRightToLeftText) {
    GuiFixture gui;
    SmileySource& smileys = ReferenceSmileys();
    FakeHost host;
    host.width = 220;
    host.touch = true;
    std::vector<String> links;
    // One message mixes markup, a smiley code, an address and right-to-left words, so the layout
    // has to handle them all within the same wrapped lines.
    String message = String::fromUtf8Bytes(
        "Hi *there* :) the notes are at www.example.org/notes today. "
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D and "
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 _bye_");
    ChatScreen screen;
    // Building the runs also fills links, which is why setLinks has to come after this line.
    screen.label.init(&host, TextLayout(ChatRuns(message, smileys, links)), true, 0, false);
    screen.label.setLinks(links);
    ASSERT_EQ(links, std::vector<String>{String("www.example.org/notes")});

    NativeEdit edit;
    edit.create(InputMode::Any, 1);
    edit.setSize(220, edit.height() + 4);
    screen.edit = &edit;
    gui.forms->setNext(&screen);
    gui.headless->injectText(u"Reply \u05e9\u05dc\u05d5\u05dd ok");
    // Two steps to the left with Shift held select two characters, so the picture shows a
    // selection as well; selectionLength confirms it below.
    gui.headless->injectShiftKey(GuiKey::Left);
    gui.headless->injectShiftKey(GuiKey::Left);
    gui.pump();
    gui.pump();

    const TextLayout& layout = screen.label.layout();
    EXPECT_GE(layout.lineCount(), 3) << "wrapped to the label's width";
    bool picture = false;
    bool rightToLeft = false;
    for (const TextLine& line : layout.lines()) {
        // Every line is measured, since wrapping that ignored a picture or a change of direction
        // could leave just one line too wide.
        EXPECT_LE(line.width(layout.textRef()), 220);
        for (const TextFragment& fragment : line.fragments) {
            picture |= fragment.isImage();
            rightToLeft |= fragment.rightToLeft;
        }
    }
    EXPECT_TRUE(picture);
    EXPECT_TRUE(rightToLeft);
    // The link was drawn where a tap finds it.
    bool linkHit = false;
    // Searches the label in steps of two pixels and stops at the first hit. Coordinates are
    // relative to the label, and hits exist only because the screen has been painted by now.
    for (int y = 0; y < screen.label.getHeight() && !linkHit; y += 2) {
        for (int x = 0; x < 220 && !linkHit; x += 2) {
            linkHit = screen.label.hitTest(x, y) == 0;
        }
    }
    EXPECT_TRUE(linkHit);
    EXPECT_EQ(edit.selectionLength(), 2);

    EXPECT_TRUE(MatchesReference(*gui.headless, "rich-text"));
    edit.activate(false);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
