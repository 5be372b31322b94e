#include "screens/FileOfferForm.h"

#include "data/FileTask.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/StringUtil.h"
#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/Widget.h"

namespace {

constexpr int TitleText = 330;
constexpr int FolderText = 307;
constexpr int FileText = 334;
constexpr int SizeText = 49;
constexpr int DescriptionText = 567;
constexpr int AcceptText = 168;
constexpr int DeclineText = 308;
constexpr int ChooseText = 6;
constexpr int NoFolderText = 670;

String SenderName(const RosterItemInfo* peer) {
    if (peer == nullptr) {
        return String();
    }
    return peer->name.isEmpty() ? peer->jid : peer->name;
}

}  // namespace

FileOfferForm::FileOfferForm(FormManager* formManager, FileTask* task, CommandListener* target,
                             int acceptCommand, int declineCommand)
    : Form(formManager),
      target_(target),
      acceptCommand_(acceptCommand),
      declineCommand_(declineCommand),
      task_(task) {
    setTitle(GetLangString(TitleText) + " - " + SenderName(task->Peer()), nullptr);
    fileName_.init(this, GetLangString(FileText) + ": ", task->FileName(), InputMode::Any, 1);
    fileName_.setNote(noteFor(*task));
    folder_.init(this, GetLangString(FolderText), settings.defaultDir, InputMode::Any, 1);
    folder_.setReadOnly(true);
    for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
        folder_.setCommand(event, FolderActivated);
    }
    addContent(&fileName_);
    addContent(&folder_);
    selectContent(1);
    setSoftKeyText(AcceptKey, AcceptText, SoftKeyKind::Command);
    setSoftKeyText(DeclineKey, DeclineText, SoftKeyKind::Back);
}

FileOfferForm::~FileOfferForm() {
    browser_.reset();
    // The fields are members: out of the content before the panel goes.
    clearContent();
}

String FileOfferForm::noteFor(FileTask& task) {
    String note = GetLangString(SizeText) + ": " + FormatFileSize(task.Size()) + "\n";
    const String description = task.ShownDescription();
    if (!description.isEmpty()) {
        note += GetLangString(DescriptionText) + " " + description + "\n";
    }
    return note + " \n";
}

void FileOfferForm::openBrowser() {
    String text = folder_.getText();
    String parent;
    String name;
    if (!text.isEmpty()) {
        int cut = text.lastIndexOf(u'/', text.length() - 2);
        parent = text.substring(0, cut + 1);
        name = text.substring(cut + 1);
    }
    browser_.reset();
    browser_ = std::make_unique<FileBrowserForm>(getFormManager(), parent, name, true, &sink_,
                                                 BrowserAnswered, ChooseText);
    browser_->show(this);
}

void FileOfferForm::accept() {
    // A new user has no folder of the last transfer yet.
    if (refuseIfEmpty(folder_, NoFolderText)) {
        RepaintIfCurrent(this);
        return;
    }
    String folder = folder_.getText();
    settings.defaultDir = folder;
    SaveSettings();
    // The typed name becomes the last component of a safe name; what gives
    // no usable name ("", "." or "..") keeps the offered one.
    String typed = fileName_.getText().trim();
    String local = typed.isEmpty() ? String() : FileTask::LocalFileNameFor(typed);
    if (!local.isEmpty()) {
        task_->SetFileName(local);
    }
    if (target_ != nullptr) {
        target_->onCommand(acceptCommand_);
    }
}

int FileOfferForm::onCommand(int id) {
    switch (id) {
        case FolderActivated:
            openBrowser();
            return 0;
        case BrowserAnswered:
            if (browser_ != nullptr) {
                folder_.setText(browser_->chosenPath());
                folder_.setNote(String());
            }
            activate();
            return 0;
        case AcceptKey:
            accept();
            return 0;
        case DeclineKey:
            if (target_ != nullptr) {
                target_->onCommand(declineCommand_);
            }
            return 0;
        default:
            return Form::onCommand(id);
    }
}
