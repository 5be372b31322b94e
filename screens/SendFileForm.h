#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Timer.h"
#include "foundation/WorkerThread.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/PictureWidget.h"
#include "gui/TextBox.h"
#include "screens/FileBrowserForm.h"
#include "screens/FormCommandSink.h"

class Image;
struct RosterItemInfo;

// The screen on which the user chooses a file for a contact, adds a
// description and picks the transfer method. A picture gets a preview,
// scaled on a worker thread into a file of its own and shown by a timer, so
// the GUI thread never waits. The send command checks the size (10 MB at
// most), stores the folder and the method as the next defaults and hands the
// command to the owner, which reads filePath(), description(), method() and
// contactJid(). It keeps the recipient's JID, not the record, which the
// owner may delete while the form is open. UI thread only, but the scaling.
class SendFileForm : public Form {
  public:
    static constexpr int FileActivated = 255;
    static constexpr int BrowserChose = 253;
    static constexpr int PreviewTimerId = 941;
    static constexpr int64_t LargestFile = 10485760;

    SendFileForm(FormManager* formManager, const RosterItemInfo* contact, CommandListener* target,
                 int sendCommand);
    ~SendFileForm() override;

    // Opens the file browser at the chosen path; Back there returns to previous.
    void browse(Screen* previous);
    String filePath() const { return chosenPath_; }
    String description() { return description_.getText(); }
    String method() const { return methods_.selectedValue(); }
    const String& contactJid() const { return contactJid_; }
    // Makes path the chosen file; a preview starts for a picture.
    void setFile(const String& path);

    FileBrowserForm* browser() const { return browser_.get(); }
    EditField& fileField() { return file_; }
    ChoiceList& methods() { return methods_; }
    String info() const { return info_.getText(); }
    Image* preview() const { return previewImage_.get(); }
    // Blocks until every preview worker started so far has ended.
    void waitForPreviews();

    int onCommand(int id) override;
    void onTimer(int baseId, std::int64_t instance) override;

  private:
    // What the workers and the form share; the workers hold it too.
    struct Previews {
        std::mutex scaling;  // held by a worker while it scales: one at a time
        std::mutex mutex;    // guards the fields below
        std::condition_variable ended;
        int running = 0;
        int latest = 0;  // the serial of the newest picture chosen (UI thread writes)
        int ready = 0;   // serial of a finished scaling of the newest picture; 0 none
        bool readyOk = false;
    };
    void send();
    void startPreview(const String& path);

    const int sendCommand_;
    String contactJid_;
    CommandListener* const target_;
    std::unique_ptr<FileBrowserForm> browser_;
    EditField file_;
    EditField description_;
    ChoiceList methods_;
    TextBox info_;
    PictureWidget picture_;
    std::unique_ptr<Image> previewImage_;
    std::vector<std::unique_ptr<WorkerThread>> workers_;
    Timer previewTimer_;
    String chosenPath_;
    std::shared_ptr<Previews> previews_ = std::make_shared<Previews>();
    FormCommandSink sink_{*this};
};

// The scaled preview of serial number serial, in the image cache.
String PreviewFile(int serial);
