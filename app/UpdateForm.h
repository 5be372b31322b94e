#pragma once

#include <functional>

#include "gui/Form.h"
#include "gui/TextBox.h"

// The answer of the update check: a newer version's number, download size
// and release notes with a key that opens the download page and ends the
// program, or a short text that there is none. The other key sends the skip
// command to the listener. UI thread only.
class UpdateForm : public Form {
  public:
    static constexpr int kDownload = 255;

    UpdateForm(FormManager* formManager, const String& reply, CommandListener* listener,
               int skipCommand);
    ~UpdateForm() override;

    int onCommand(int id) override;

    String summary() const { return summary_.getText(); }
    String notes() const { return notes_.getText(); }

    // The download page for the stored phone number.
    static String downloadUrl(const String& phone);

    // Tests put recorders in place of the browser and of ending the program.
    std::function<int(const String&)> openUrl;
    std::function<void()> closeProgram;

  private:
    TextBox summary_;
    TextBox notes_;
};
