#include "settings_ui/AboutForm.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/Device.h"
#include "gui/GuiValues.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/RunBuilders.h"

namespace {

constexpr int TitleText = 9;
constexpr int BackText = 1;
constexpr int FreeMemoryText = 369;
constexpr int TotalMemoryText = 370;
constexpr int CentreVertically = 1;

const char* const Indent = "        ";

// One entry of the credits or the developers: a name and what it gave.
struct Credit {
    const char* name;
    const char* lines[2];
};

// The libraries the program is built on.
constexpr Credit Credits[] = {
    {"SDL", {"window, keys, pen and sound", nullptr}},
    {"Cairo and Pango", {"drawing and text", nullptr}},
    {"FriBidi", {"right-to-left text", nullptr}},
    {"gdk-pixbuf", {"pictures", nullptr}},
    {"OpenSSL", {"secure connections,", "hashes and sealed passwords"}},
    {"libcurl", {"web requests", nullptr}},
    {"zlib", {"stream compression", nullptr}},
    {"Speex", {"voice codec and echo cancelling", nullptr}},
    {"libmad", {"sound file decoding", nullptr}},
};

constexpr Credit Developers[] = {
    {"The Zelvorant team", {"design, code, pictures and sounds", nullptr}},
};

template <size_t N>
String CreditList(const Credit (&entries)[N]) {
    String list;
    for (const Credit& entry : entries) {
        list = list + "*" + entry.name + " -*\n";
        for (const char* line : entry.lines) {
            if (line != nullptr) {
                list = list + Indent + line + "\n";
            }
        }
    }
    return list;
}

String Kilobytes(int64_t bytes) {
    return String(std::to_string(bytes / 1024).c_str()) + " KB";
}

// A multi-line label whose lines start a given distance from its left edge.
class IndentedLabel : public Label {
  public:
    void setIndent(int pixels) {
        insetLeft_ = pixels;
        setSize(width_, height_);
    }
};

}  // namespace

AboutFacts ReadAboutFacts() {
    return AboutFacts{DeviceDescription(PlatformTypeText()), TotalMemory(), FreeMemory()};
}

AboutForm::AboutForm(FormManager* formManager, AboutFactsReader readFacts)
    : Form(formManager), readFacts_(std::move(readFacts)) {
    getContentPanel()->setOwnsChildren(true);
    setContentPaging(true);
    setContentVAlign(CentreVertically);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);
    build();
    selectContent(0);
}

AboutForm::~AboutForm() = default;

void AboutForm::onSizeChanged(int width, int height) {
    Form::onSizeChanged(width, height);
    build();
}

void AboutForm::build() {
    clearContent();
    const AboutFacts facts = readFacts_ != nullptr ? readFacts_() : AboutFacts{};
    text_ = String("*Zelvorant version ") + AppVersion() + "*\n" + "Linux edition\n" +
            "Copyright (C) 2026 the Zelvorant team.\n" + "All rights reserved.\n";
    text_ = text_ + " \n" + facts.device + "\n" + GetLangString(TotalMemoryText) + " " +
            Kilobytes(facts.totalMemory) + "\n" + GetLangString(FreeMemoryText) + " " +
            Kilobytes(facts.freeMemory) + "\n";
    text_ = text_ + "\n" + Indent + "*Credits:*\n" + " \n" + CreditList(Credits) + " \n" + Indent +
            "*Developers:*\n" + " \n" + CreditList(Developers);

    const std::vector<TextRun> runs = ParseMarkup(TextRun(text_, getFont(), 0, 0));
    auto* label = new IndentedLabel();
    label->init(getContentPanel(), TextLayout(runs), nullptr, true, nullptr, true);
    label->setNoBackground(true);
    addContent(label);
    // The block stands in the middle: as far from the left as its widest
    // line leaves free on the right.
    label->setIndent(std::max(0, (label->getWidth() - label->layout().width()) / 2 - 1));
}
