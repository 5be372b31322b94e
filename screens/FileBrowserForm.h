#pragma once

#include <vector>

#include "foundation/Timer.h"
#include "gui/EditField.h"
#include "gui/SelectForm.h"

// The screen on which the user picks a file or a folder of the device: one
// folder at a time, folders first, ".." to go up, and icons for folders,
// pictures and other files. In folder mode the first row is the folder
// shown itself, selected unless a name is. In file mode a filter line at
// the bottom narrows the list to the names that begin with the typed text
// (folders always stay), rebuilt from the stored names 400 ms after the
// last change. The caller gets one command and reads chosenPath(). The top
// level (the empty folder) lists the root "/" alone. UI thread only.
class FileBrowserForm : public SelectForm {
  public:
    // Commands of its own parts.
    static constexpr int EntryChosen = 255;
    static constexpr int LeftKey = 254;
    static constexpr int FilterChanged = 253;
    static constexpr int FilterDue = 252;
    static constexpr int FilterTimerId = 951;
    static constexpr int FilterPause = 400;  // ms after the last change

    // Opens folder with the entry name selected; the top level when folder
    // cannot be listed. softKeyLabel: the language id of the left key.
    FileBrowserForm(FormManager* formManager, const String& folder, const String& name,
                    bool folderMode, CommandListener* target, int command, int softKeyLabel);
    ~FileBrowserForm() override;

    // 0, or -1 when the folder cannot be listed: the list stays as it was
    // and the status line says so.
    int load(const String& folder, const String& name);
    // The selected entry's value; the current folder when none.
    String chosenPath();
    const String& currentFolder() const { return folder_; }
    bool isTyping() const { return typing_; }
    bool isFilterShown() const { return filterShown_; }
    EditField& filter() { return filter_; }

    void paint(Canvas& canvas) override;
    void keyPressed(int key) override;
    NativeEdit* focusedEdit() override;
    int onCommand(int id) override;
    void onSizeChanged(int width, int height) override;
    void onTimer(int baseId, std::int64_t instance) override;

  private:
    void rebuild();
    // The row that stands for the folder shown (folder mode only).
    bool isThisFolderRow(int index) const;
    int bandHeight();
    int statusHeight();

    const bool folderMode_;
    CommandListener* const target_;
    const int command_;
    EditField filter_;
    bool typing_ = false;
    Timer filterTimer_;
    std::vector<String> entries_;  // names as listed; a folder's ends in '/'
    String folder_;                // with its trailing '/'; empty at the top level
    const bool filterShown_;
};

// Whether the name ends in ".png", ".jpg" or ".gif", in any letter case: the
// files shown as pictures and previewed.
bool IsPictureFileName(const String& name);
