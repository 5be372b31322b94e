#include "settings_ui/PickListForm.h"

#include <algorithm>

#include "gui/FormManager.h"
#include "gui/IdLabel.h"
#include "gui/ImageTable.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/NativeEdit.h"

namespace {

constexpr int TitleText = 108;
constexpr int OkText = 6;
constexpr int BackText = 1;
constexpr int CancelText = 4;
constexpr int NewTextText = 96;
constexpr int AvailableHeader = 388;
constexpr int BusyHeader = 389;
constexpr int AwayText = 254;
constexpr int InvisibleText = 416;

constexpr int Available = 1;
constexpr int Busy = 2;
constexpr int Away = 3;
constexpr int Invisible = 6;

int ShowImage(int show) {
    return show == Invisible ? 0 : show;
}

bool Holds(const std::vector<const IdLabel*>& rows, const IdLabel* row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

}  // namespace

PickListForm::PickListForm(FormManager* formManager, const std::vector<String>& recentAvailable,
                           const std::vector<String>& recentBusy, CommandListener* listener,
                           int command, int currentShow, const String& currentText)
    : Form(formManager), listener_(listener), command_(command) {
    getContentPanel()->setOwnsChildren(true);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(ChooseCommand, OkText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);

    // Each section also offers the text in use under the other show.
    const struct {
        int show;
        int header;
        int otherShow;
        const std::vector<String>& recent;
    } sections[] = {{Available, AvailableHeader, Busy, recentAvailable},
                    {Busy, BusyHeader, Available, recentBusy}};
    const String newText = GetLangString(NewTextText) + " ...";
    for (const auto& section : sections) {
        headerRows_.push_back(addRow(section.show, GetLangString(section.header)));
        if (currentShow == section.otherShow && !currentText.isEmpty()) {
            addRow(section.show, currentText);
        }
        for (const String& text : section.recent) {
            addRow(section.show, text);
        }
        newTextRows_.push_back(addRow(section.show, newText));
    }
    addRow(Away, GetLangString(AwayText));
    addRow(Invisible, GetLangString(InvisibleText));

    // The status in use is the row chosen at the start, so that OK at once
    // keeps it: its text under its show, else (no text, or one no longer
    // listed) the first row of its show, which stands for the show alone.
    int chosen = -1;
    for (int i = 0; i < contentCount(); ++i) {
        auto* row = static_cast<IdLabel*>(getContent(i));
        if (row->getId() != currentShow) {
            continue;
        }
        if (row->getText() == currentText) {
            chosen = i;
        } else if (chosen < 0) {
            chosen = i;
        }
    }
    if (chosen >= 0) {
        selectContent(chosen);
    }
}

PickListForm::~PickListForm() = default;

IdLabel* PickListForm::makeRow(int show, const String& text) {
    auto* row = new IdLabel();
    row->init(this, show, text,
              TextLayout(text, getFont(), static_cast<uint32_t>(getSelectedTextColor()),
                         static_cast<uint32_t>(getTextColor()), nullptr),
              GetImage(ShowImage(show)));
    for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
        row->setCommand(event, RowActivated);
    }
    return row;
}

IdLabel* PickListForm::addRow(int show, const String& text) {
    IdLabel* row = makeRow(show, text);
    addContent(row);
    return row;
}

IdLabel* PickListForm::selectedRow() {
    Widget* row = getContent(selectedIndex());
    return row != nullptr && row->isKindOf(WidgetType::IdLabel) ? static_cast<IdLabel*>(row)
                                                                : nullptr;
}

int PickListForm::selectedType() {
    IdLabel* row = selectedRow();
    return row != nullptr ? row->getId() : Available;
}

String PickListForm::selectedText() {
    IdLabel* row = selectedRow();
    if (row == nullptr || row->getId() == Invisible || Holds(headerRows_, row)) {
        return String();
    }
    return row->getText();
}

int PickListForm::onCommand(int id) {
    switch (id) {
        case ChooseCommand:
        case RowActivated:
            choose(id);
            return 0;
        case DialogCancelled:
            activate();
            return 0;
        case DialogConfirmed:
            confirmTyped();
            return 0;
        default:
            return Form::onCommand(id);
    }
}

void PickListForm::choose(int command) {
    IdLabel* row = selectedRow();
    if (row == nullptr) {
        return;
    }
    const String text = Holds(newTextRows_, row) ? String() : row->getText();
    const int show = row->getId();
    const bool confirm = (command == ChooseCommand && !text.isEmpty()) || Holds(headerRows_, row) ||
                         show == Away || show == Invisible;
    if (confirm) {
        if (listener_ != nullptr) {
            listener_->onCommand(command_);
        }
        return;
    }
    pendingShow_ = show;
    dialog_.reset();
    dialog_ = std::make_unique<InputDialog>(getFormManager(), &dialogListener_,
                                            GetLangString(NewTextText), text, InputMode::Any);
    dialog_->setSoftKeyText(DialogConfirmed, OkText, SoftKeyKind::Confirm);
    dialog_->setSoftKeyText(DialogCancelled, CancelText, SoftKeyKind::Back);
    dialog_->show(this);
}

void PickListForm::confirmTyped() {
    if (dialog_ == nullptr) {
        return;
    }
    const String text = dialog_->text();
    if (text.isEmpty()) {
        return;
    }
    const int at = std::max(0, selectedIndex());
    insertContent(at, makeRow(pendingShow_, text));
    selectContent(at);
    if (listener_ != nullptr) {
        listener_->onCommand(command_);
    }
}
