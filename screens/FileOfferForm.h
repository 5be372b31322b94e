#pragma once

#include <memory>

#include "gui/EditField.h"
#include "gui/Form.h"
#include "screens/FileBrowserForm.h"
#include "screens/FormCommandSink.h"

class FileTask;

// The screen on which the user answers a file a contact offers: the file's
// name (which the user may change), its size and description, and the
// folder to save it in, chosen with the file browser in folder mode. Accept
// stores the folder as the default for the next transfer and gives the task
// a safe local name; the owner then reads folder() and task(). The task
// outlives the form. UI thread only.
class FileOfferForm : public Form {
  public:
    static constexpr int FolderActivated = 255;
    static constexpr int BrowserAnswered = 254;
    static constexpr int AcceptKey = 253;
    static constexpr int DeclineKey = 252;

    FileOfferForm(FormManager* formManager, FileTask* task, CommandListener* target,
                  int acceptCommand, int declineCommand);
    ~FileOfferForm() override;

    String folder() { return folder_.getText(); }
    FileTask* task() const { return task_; }
    EditField& fileNameField() { return fileName_; }
    EditField& folderField() { return folder_; }
    FileBrowserForm* browser() const { return browser_.get(); }

    int onCommand(int id) override;

    // The note under the file name: size, description, a blank line.
    static String noteFor(FileTask& task);

  private:
    void openBrowser();
    void accept();

    CommandListener* const target_;
    const int acceptCommand_;
    const int declineCommand_;
    FileTask* const task_;  // not owned
    EditField folder_;
    EditField fileName_;
    std::unique_ptr<FileBrowserForm> browser_;
    FormCommandSink sink_{*this};
};
