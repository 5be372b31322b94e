/*
 * Fills in the form for sending a file and passes each picture preview from a worker thread to the
 * GUI thread. The file browser reports a choice as a command, onCommand() gives the path to
 * setFile(), and a picture name leads on to startPreview(). The worker touches no widget: it
 * writes a file and leaves its serial in the shared record, where onTimer() collects it. setFile()
 * must raise the serial before startPreview() reads it, since the worker compares the two to learn
 * whether its result is still wanted.
 */
#include "screens/SendFileForm.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "foundation/GuiThread.h"
#include "foundation/StringUtil.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/Widget.h"

namespace {

constexpr int TitleText = 332;
constexpr int FileText = 334;
constexpr int DescriptionText = 567;
constexpr int MethodText = 568;
constexpr int SizeText = 49;
constexpr int TooLargeText = 519;
constexpr int NoFileText = 617;
constexpr int PreparingText = 569;
constexpr int SendText = 176;
constexpr int CancelText = 4;
constexpr int SelectText = 5;
constexpr int MethodImage = 32;
constexpr int InfoColour = 0x0000FF;
constexpr int FirstTick = 500;
constexpr int Period = 1000;

// The size in bytes, beyond 2 GiB too; -1 when it cannot be read.
int64_t LargeFileSize(const String& path) {
    // With an error code the call reports a missing or unreadable file instead of throwing.
    std::error_code error;
    auto size = std::filesystem::file_size(SystemPath(path), error);
    return error ? -1 : static_cast<int64_t>(size);
}

}  // namespace

// The worker and the GUI thread both build the name from the serial alone, so serial 3 means
// sendtmp-3.png to either of them.
String PreviewFile(int serial) {
    return ImageCacheFolder() + "sendtmp-" + serial + ".png";
}

// Without a contact the JID stays empty and the title ends after the dash. A contact without a
// name is titled by its JID.
SendFileForm::SendFileForm(FormManager* formManager, const RosterItemInfo* contact,
                           CommandListener* target, int sendCommand)
    : Form(formManager), sendCommand_(sendCommand), target_(target) {
    String name;
    if (contact != nullptr) {
        contactJid_ = contact->jid;
        name = contact->name.isEmpty() ? contact->jid : contact->name;
    }
    // The last used folder stands in for a path until a file is chosen, so the first browse()
    // opens there.
    chosenPath_ = settings.defaultDir;
    setTitle(GetLangString(TitleText) + " - " + name, nullptr);
    file_.init(this, GetLangString(FileText) + ":", String(), InputMode::Any, 1);
    file_.setReadOnly(true);
    // The field is read-only, so these three events all lead to the browser, the way to change the
    // file from this form.
    for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
        file_.setCommand(event, FileActivated);
    }
    description_.init(this, GetLangString(DescriptionText), String(), InputMode::Any, 2);
    methods_.init(this, GetLangString(MethodText));
    void* icon = GetImage(MethodImage);
    // The first argument is the value that method() returns and send() stores; the label is only
    // for show. Changing a value would lose the match with stored settings.
    methods_.addItem(String(), GetLangString(496), icon);
    methods_.addItem(String("bytestreams"), GetLangString(565), icon);
    methods_.addItem(String("ibb"), GetLangString(566), icon);
    methods_.select(settings.fileTransferType);
    info_.init(this, String(), getSmallFont(), 1, true);
    info_.setColor(InfoColour);
    picture_.init(this, nullptr, true);
    addContent(&file_);
    addContent(&description_);
    addContent(&methods_);
    addContent(&info_);
    addContent(&picture_);
    selectContent(0);
    setSoftKeyText(sendCommand_, SendText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, CancelText, SoftKeyKind::Back);
}

// The order matters. The timer stops before anything it uses goes, the picture widget lets go of
// the image before the image is freed, and the workers have reported their end before their thread
// objects are destroyed.
SendFileForm::~SendFileForm() {
    previewTimer_.stop();
    browser_.reset();
    picture_.setImage(nullptr);
    previewImage_.reset();
    waitForPreviews();
    workers_.clear();
    // The widgets are members: out of the content before the panel goes.
    clearContent();
}

void SendFileForm::waitForPreviews() {
    // Returns at once when nothing runs. The count is raised before a thread starts, so a worker
    // that has not begun yet is waited for too.
    std::unique_lock<std::mutex> lock(previews_->mutex);
    previews_->ended.wait(lock, [this] { return previews_->running == 0; });
}

void SendFileForm::browse(Screen* previous) {
    browser_.reset();
    browser_ = std::make_unique<FileBrowserForm>(getFormManager(), DirectoryOfPath(chosenPath_),
                                                 FileNameOfPath(chosenPath_), false, &sink_,
                                                 BrowserChose, SelectText);
    browser_->show(previous);
}

void SendFileForm::setFile(const String& path) {
    AssertGuiThread();
    String name = FileNameOfPath(path);
    if (name.isEmpty()) {
        return;
    }
    chosenPath_ = path;
    file_.setText(name);
    file_.setNote(GetLangString(SizeText) + ": " + FormatFileSize(LargeFileSize(path)));
    // The widget holds a plain pointer, so it is cleared before the image is freed.
    picture_.setImage(nullptr);
    previewImage_.reset();
    int unshown;
    {
        // Both steps share one lock, so a worker finishing now falls on one side or the other.
        // With latest going from 3 to 4, worker 3 either left ready at 3 before, and its file is
        // deleted below, or it sees 4 afterwards and deletes the file itself.
        std::lock_guard<std::mutex> lock(previews_->mutex);
        ++previews_->latest;  // an older preview still scaling is no longer shown
        unshown = std::exchange(previews_->ready, 0);
    }
    if (unshown != 0) {
        // Scaled already but not shown yet: nobody else removes it now.
        FileDelete(PreviewFile(unshown));
    }
    if (IsPictureFileName(name)) {
        info_.setText(GetLangString(PreparingText));
        startPreview(path);
    } else {
        // Clears a preparing or error text left from the file chosen before.
        info_.setText(String());
    }
}

void SendFileForm::startPreview(const String& path) {
    AssertGuiThread();
    std::shared_ptr<Previews> shared = previews_;
    int serial;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        serial = shared->latest;
        // Counted here and not in the worker, or waitForPreviews() could miss a thread that is
        // just starting.
        ++shared->running;
    }
    int width = availableWidth();
    int height = availableHeight();
    String target = PreviewFile(serial);
    // Captures copies and the shared record but not the form, so the sizes are read beforehand on
    // the GUI thread.
    auto scale = [shared, serial, path, target, width, height] {
        int result;
        {
            // Held for the scaling alone. The GUI thread takes only the other mutex, so it does
            // not wait while a large picture is scaled.
            std::lock_guard<std::mutex> one(shared->scaling);
            result = Image::scaleFile(path, target, width, height, false, Image::FormatPng);
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (serial == shared->latest) {
            shared->ready = serial;
            shared->readyOk = result == 0;
        } else {
            FileDelete(target);
        }
        // Comes after the file has been reported or deleted, so whoever waits for zero finds that
        // settled.
        --shared->running;
        shared->ended.notify_all();
    };
    // Ended workers stay in the list until the form is destroyed.
    workers_.push_back(std::make_unique<WorkerThread>(scale));
    previewTimer_.start(this, PreviewTimerId, FirstTick, 0);
    workers_.back()->start();
}

void SendFileForm::onTimer(int baseId, std::int64_t) {
    AssertGuiThread();
    if (baseId != PreviewTimerId) {
        return;
    }
    // startPreview() starts the timer with period 0 for an early first tick. That tick switches to
    // the steady period, so the ticks come 500, 1500 and 2500 ms after the choice.
    if (previewTimer_.period() == 0) {
        previewTimer_.start(this, PreviewTimerId, Period, Period);
    }
    int serial;
    bool ok;
    {
        std::lock_guard<std::mutex> lock(previews_->mutex);
        // Taking the serial and leaving 0 makes each result show once.
        serial = std::exchange(previews_->ready, 0);
        ok = previews_->readyOk;
    }
    if (serial == 0) {
        return;
    }
    info_.setText(String());
    String file = PreviewFile(serial);
    std::unique_ptr<Image> image = ok ? Image::load(file) : nullptr;
    // Also removes what a failed scaling may have left.
    FileDelete(file);
    // The widget gets the new image before the assignment below frees the old one.
    picture_.setImage(image.get());
    previewImage_ = std::move(image);
    RepaintIfCurrent(this);
}

void SendFileForm::send() {
    previewTimer_.stop();
    String path = chosenPath_;
    // Exactly 10485760 bytes still pass; one byte more is refused.
    if (LargeFileSize(path) > LargestFile) {
        info_.setText(GetLangString(TooLargeText));
        return;
    }
    if (FileNameOfPath(path).isEmpty()) {
        info_.setText(GetLangString(NoFileText));
        RepaintIfCurrent(this);
        return;
    }
    // Stored before the owner gets the command, and only after both checks have passed.
    settings.defaultDir = DirectoryOfPath(path);
    settings.fileTransferType = method();
    SaveSettings();
    if (target_ != nullptr) {
        target_->onCommand(sendCommand_);
    }
}

int SendFileForm::onCommand(int id) {
    // The send command is chosen by the owner at run time, so it cannot be a case label below.
    if (id == sendCommand_) {
        send();
        return 0;
    }
    switch (id) {
        case FileActivated:
            previewTimer_.stop();
            browse(this);
            return 0;
        case BrowserChose: {
            String path = browser_ != nullptr ? browser_->chosenPath() : String();
            // A path without a file name, such as a bare folder, leaves the earlier choice as it
            // was.
            if (!FileNameOfPath(path).isEmpty()) {
                setFile(path);
                selectContent(1);
                activate();
            }
            return 0;
        }
        case ToolkitCommand::GoBack:
            previewTimer_.stop();
            return Form::onCommand(id);
        default:
            return Form::onCommand(id);
    }
}
