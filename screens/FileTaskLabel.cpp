#include "screens/FileTaskLabel.h"

#include "foundation/GuiThread.h"
#include "foundation/StringUtil.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/TextLayout.h"
#include "gui/WidgetHost.h"

namespace {

constexpr int FileIcon = 37;
constexpr int IncomingText = 330;
constexpr int OutgoingText = 332;
constexpr int FileText = 334;
constexpr int SizeText = 49;
constexpr int DescriptionText = 567;
constexpr int StatusText = 256;

}  // namespace

String FileTaskLabel::statusText(FileTask& task) {
    bool receiving = task.Direction() == FileTask::Receive;
    switch (task.State()) {
        case FileTask::StateOffered:
            return GetLangString(receiving ? 335 : 336);
        case FileTask::StateDeclined:
            return GetLangString(337);
        case FileTask::StateRunning:
            return GetLangString(receiving ? 72 : 73) + " " + FormatFileSize(task.Transferred());
        case FileTask::StateDone:
            return GetLangString(338);
        case FileTask::StateFailed:
            return GetLangString(339);
        case FileTask::StateCancelled:
            return GetLangString(340);
        case FileTask::StateTimedOut:
            return GetLangString(341);
        default:
            return String();
    }
}

FileTaskLabel::~FileTaskLabel() {
    timer_.stop();
    if (task_ != nullptr) {
        task_->RemoveListener(this);
    }
}

void FileTaskLabel::init(WidgetHost* host, FileTask* task) {
    AssertGuiThread();
    Label::init(host, TextLayout(String(), host->getFont(), host->getTextColor()), nullptr, true,
                nullptr, true);
    setVAlign(1);
    task_ = task;
    leftIcon_ = GetImage(FileIcon);
    // Registered before the first text is built, so no change made meanwhile
    // on a transfer thread goes unseen.
    task_->AddListener(this);
    refresh(false);
    setSize(width_, height_);
    timer_.start(this, TimerId, Tick, Tick);
}

String FileTaskLabel::buildText(FileTask& task) {
    String text =
        GetLangString(task.Direction() == FileTask::Receive ? IncomingText : OutgoingText);
    text += String("\n") + GetLangString(FileText) + ": " + task.FileName();
    text += String("\n") + GetLangString(SizeText) + ": " + FormatFileSize(task.Size());
    const String description = task.ShownDescription();
    if (!description.isEmpty()) {
        text += String("\n") + GetLangString(DescriptionText) + " " + description;
    }
    text += String("\n") + GetLangString(StatusText) + ": " + statusText(task);
    return text;
}

void FileTaskLabel::refresh(bool relayout) {
    if (task_ == nullptr) {
        return;
    }
    int before = getHeight();
    layout_ = TextLayout(buildText(*task_), host_->getFont(), host_->getTextColor());
    if (relayout) {
        setSize(width_, height_);
        contentChanged(before);
    }
}

void FileTaskLabel::onTimer(int baseId, std::int64_t) {
    AssertGuiThread();
    if (baseId != TimerId) {
        return;
    }
    if (dirty_.exchange(false)) {
        refresh(true);
    }
    if (closed_) {
        timer_.stop();
    }
}
