#include "screens/FileBrowserForm.h"

#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "gui/Canvas.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/Widget.h"
#include "screens/FilterBand.h"

namespace {

constexpr int BackText = 1;
constexpr int TopLevelText = 433;
constexpr int UnreadableText = 434;
constexpr int NoFileChosenText = 679;
constexpr int ThisFolderText = 810;
constexpr int FilterImage = 34;
constexpr int FolderImage = 211;
constexpr int PictureImage = 212;
constexpr int FileImage = 213;
constexpr int White = 0xFFFFFF;

bool IsIgnoredKey(int key) {
    return key == -100101 || key == -100102 || key == KeyCode::Talk || key == KeyCode::End;
}

bool IsFolderName(const String& name) {
    return name.endsWith("/");
}

Image* IconFor(const String& name) {
    if (IsFolderName(name)) {
        return GetImage(FolderImage);
    }
    return GetImage(IsPictureFileName(name) ? PictureImage : FileImage);
}

}  // namespace

bool IsPictureFileName(const String& name) {
    String lower = name.toLowerCase();
    return lower.endsWith(".png") || lower.endsWith(".jpg") || lower.endsWith(".gif");
}

FileBrowserForm::FileBrowserForm(FormManager* formManager, const String& folder, const String& name,
                                 bool folderMode, CommandListener* target, int command,
                                 int softKeyLabel)
    : SelectForm(formManager),
      folderMode_(folderMode),
      target_(target),
      command_(command),
      filterShown_(!folderMode) {
    filter_.init(this, String(), String(), InputMode::Spell, 1);
    filter_.setFrameColor(White);
    filter_.setFocusFrameColor(White);
    filter_.setFocusBackground(White);
    filter_.setIcon(GetImage(FilterImage));
    filter_.setCommand(WidgetEvent::ValueChanged, FilterChanged);
    setContentWrap(true, true);
    // Entries report to this form, which decides between entering a folder
    // and answering the caller.
    setItemCommand(nullptr, EntryChosen);
    setSoftKeyText(LeftKey, softKeyLabel, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);
    // Nothing chosen before, or a folder gone since: the user's home
    // folder, where the user's files are; the top level only without one.
    const String home = HomeFolder();
    if (load(folder.isEmpty() ? home : folder, name) != 0 && load(home, String()) != 0) {
        load(String(), String());
    }
}

FileBrowserForm::~FileBrowserForm() {
    filterTimer_.stop();
    if (ActiveNativeEdit() == &filter_) {
        filter_.activate(false);
    }
}

int FileBrowserForm::statusHeight() {
    return getStatus().isEmpty() ? 0 : getStatusBar().getHeight();
}

int FileBrowserForm::bandHeight() {
    return filterShown_ ? filter_.getHeight() + 1 : 0;
}

int FileBrowserForm::load(const String& folder, const String& name) {
    setStatus(String());
    std::vector<String> names;
    if (folder.isEmpty()) {
        setTitle(GetLangString(TopLevelText), nullptr);
        names.push_back(String("/"));
    } else {
        setTitle(folder, nullptr);
        if (ListFolder(folder, names) != 0) {
            setStatus(GetLangString(UnreadableText));
            return -1;
        }
    }
    if (folder != folder_) {
        // The filter narrows the folder it was typed in, not the next one.
        filter_.setText(String());
        filterTimer_.stop();
    }
    folder_ = folder;
    entries_ = std::move(names);
    rebuild();
    int index = name.isEmpty() ? -1 : indexOfLabel(name);
    selectContent(index < 0 ? 0 : index);
    RepaintIfCurrent(this);
    return 0;
}

bool FileBrowserForm::isThisFolderRow(int index) const {
    return folderMode_ && !folder_.isEmpty() && index == 0;
}

void FileBrowserForm::rebuild() {
    clearContent();
    // A folder is chosen from inside it: the folder the title names is a
    // row of its own, the first, which OK takes when nothing else was
    // picked (the ".." row below it takes the parent, as it says).
    if (folderMode_ && !folder_.isEmpty()) {
        addItem(SelectItem(folder_, GetLangString(ThisFolderText), GetImage(FolderImage)));
    }
    if (!folder_.isEmpty()) {
        addItem(SelectItem(ParentDirectory(folder_), String(".."), GetImage(FolderImage)));
    }
    String filter = filter_.getText().toLowerCase();
    for (const String& name : entries_) {
        bool folder = IsFolderName(name);
        if (folderMode_ && !folder) {
            continue;
        }
        if (!filter.isEmpty() && !folder && !name.toLowerCase().startsWith(filter)) {
            continue;
        }
        addItem(SelectItem(folder_ + name, name, IconFor(name)));
    }
}

String FileBrowserForm::chosenPath() {
    String value = selectedValue();
    return value.isEmpty() ? folder_ : value;
}

int FileBrowserForm::onCommand(int id) {
    switch (id) {
        case EntryChosen: {
            if (selectedIndex() < 0) {
                return 0;
            }
            String value = selectedValue();
            if (isThisFolderRow(selectedIndex())) {
                if (target_ != nullptr) {
                    target_->onCommand(command_);
                }
            } else if (value.isEmpty() || IsFolderName(value)) {
                load(value, String());
            } else if (!folderMode_ && !FileNameOfPath(value).isEmpty() && target_ != nullptr) {
                target_->onCommand(command_);
            }
            return 0;
        }
        case LeftKey:
            // A file is wanted: Select on a folder opens it, as the fire key does,
            // and with no row chosen (the list scrolled by its bar) the user is
            // told, since the folder shown is no answer.
            if (!folderMode_ && selectedIndex() < 0) {
                setStatus(GetLangString(NoFileChosenText));
                RepaintIfCurrent(this);
                return 0;
            }
            if (!folderMode_ && (selectedValue().isEmpty() || IsFolderName(selectedValue()))) {
                return onCommand(EntryChosen);
            }
            if (target_ != nullptr) {
                target_->onCommand(command_);
            }
            return 0;
        case FilterChanged:
            filterTimer_.start(this, FilterTimerId, FilterPause, 0);
            return 0;
        case FilterDue:
            rebuild();
            selectContent(0);
            RepaintIfCurrent(this);
            return 0;
        default:
            return SelectForm::onCommand(id);
    }
}

void FileBrowserForm::onTimer(int baseId, std::int64_t) {
    if (baseId == FilterTimerId) {
        onCommand(FilterDue);
    }
}

void FileBrowserForm::keyPressed(int key) {
    if (IsIgnoredKey(key)) {
        return;
    }
    if (!isMenuOpen() && filterShown_) {
        bool upDown = key == KeyCode::Up || key == KeyCode::Down;
        if (upDown && typing_) {
            typing_ = false;
            filter_.activate(false);
        } else if (!KeyCode::isNavigation(key) && !typing_) {
            typing_ = true;
            syncFocus();
        }
    }
    SelectForm::keyPressed(key);
}

NativeEdit* FileBrowserForm::focusedEdit() {
    // While the filter holds text it keeps the typed keys, Backspace among
    // them, even when the list is being moved through.
    return typing_ || (filterShown_ && !filter_.getText().isEmpty()) ? &filter_ : nullptr;
}

void FileBrowserForm::onSizeChanged(int width, int height) {
    SelectForm::onSizeChanged(width, height);
    filter_.setSize(ScreenWidth() - 2, filter_.getHeight());
    ListPanel* panel = getContentPanel();
    if (panel != nullptr && filterShown_) {
        panel->setSize(ScreenWidth(), contentHeight() - bandHeight());
    }
}

void FileBrowserForm::paint(Canvas& canvas) {
    SelectForm::paint(canvas);
    if (!filterShown_ || isMenuOpen()) {
        return;
    }
    int w = ScreenWidth();
    int band = bandHeight();
    // Above the status line while one is shown: the form draws it at the
    // foot of its client area.
    int top = ScreenHeight() - statusHeight() - band;
    PaintFilterBand(canvas, filter_, top, w, band, typing_);
}
