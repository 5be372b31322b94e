#include "settings_ui/TrafficForm.h"

#include "foundation/StringUtil.h"
#include "gui/LangTable.h"

namespace {

constexpr int TitleText = 70;
constexpr int SinceText = 71;
constexpr int ReceivedText = 72;
constexpr int SentText = 73;
constexpr int ResetText = 162;
constexpr int UncompressedText = 386;
constexpr int BackText = 1;

String CountLine(int langId, int64_t bytes) {
    return GetLangString(langId) + " " + FormatFileSize(bytes);
}

}  // namespace

TrafficForm::TrafficForm(FormManager* formManager, CommandListener* listener, int resetCommand,
                         const String& since, int64_t received, int64_t sent,
                         int64_t uncompressedReceived, int64_t uncompressedSent,
                         bool showUncompressed)
    : Form(formManager) {
    setCommandListener(listener);
    setContentPaging(true);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);
    setSoftKeyText(resetCommand, ResetText, SoftKeyKind::Command);
    for (TextBox& line : lines_) {
        line.init(this, String(), getFont(), 0, true);
    }
    lines_[Heading].setText(String("\n") + GetLangString(UncompressedText));
    setText(since, received, sent, uncompressedReceived, uncompressedSent);
    const int shown = showUncompressed ? LineCount : Heading;
    for (int i = 0; i < shown; ++i) {
        addContent(&lines_[i]);
    }
    selectContent(0);
}

TrafficForm::~TrafficForm() {
    // The lines are members: out of the content before the panel goes.
    clearContent();
}

void TrafficForm::setText(const String& since, int64_t received, int64_t sent,
                          int64_t uncompressedReceived, int64_t uncompressedSent) {
    lines_[Since].setText(GetLangString(SinceText) + "\n" + since + "\n ");
    lines_[Received].setText(CountLine(ReceivedText, received));
    lines_[Sent].setText(CountLine(SentText, sent));
    lines_[UncompressedReceived].setText(CountLine(ReceivedText, uncompressedReceived));
    lines_[UncompressedSent].setText(CountLine(SentText, uncompressedSent));
}
