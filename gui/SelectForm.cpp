/*
 * Keeps a list of SelectItem values in step with the row widgets of the form, and turns the user's
 * choice into a command for the listener. Row events, the soft keys and the input dialog all end
 * in onCommand. An ordinary choice goes on to the listener, while a marker value opens the dialog,
 * whose commands come back through commandSink_ into the same onCommand. Row i of the content and
 * items_[i] must describe the same entry, so rows are added and removed through the methods here.
 */
#include "gui/SelectForm.h"

#include "gui/ToolkitShared.h"

#include <algorithm>

#include "foundation/StringUtil.h"
#include "gui/CheckItem.h"
#include "gui/CommandListener.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/InputDialog.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/TextFit.h"

namespace {

constexpr int BackText = 1;
constexpr int OkText = 6;
// Both markers are compared with an entry's value, not its label, so the label of such an entry
// can be worded freely.
const char* const TypeValue = "...";
const char* const TypeCheckedValue = ">...";

}  // namespace

SelectForm::SelectForm(FormManager* formManager) : Form(formManager) {
    setUp(nullptr, 0);
}

SelectForm::SelectForm(FormManager* formManager, CommandListener* listener, int command)
    : Form(formManager) {
    setUp(listener, command);
}

SelectForm::~SelectForm() = default;

void SelectForm::setUp(CommandListener* listener, int command) {
    ListPanel* panel = getContentPanel();
    panel->setOwnsChildren(true);
    panel->setAlwaysShowSelection(true);
    // Rows are initialised with the form as their host, while the content panel is a host of its
    // own, so both get the same colours.
    for (WidgetHost* host : {static_cast<WidgetHost*>(this), static_cast<WidgetHost*>(panel)}) {
        host->setBackgroundColor(0xFFFFFF);
        host->setTextColor(0x000000);
        host->setSelectionColor(0xD6D9E5);
        host->setSelectedTextColor(0x000000);
    }
    setItemCommand(listener, command);
    setSoftKeyText(ChooseCommand, toolkit::SelectText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);
}

// All three events carry the same id, so onCommand need not know how the row was chosen.
void SelectForm::mapEvents(Widget* widget) const {
    for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
        widget->setCommand(event, command_);
    }
}

void SelectForm::setItemCommand(CommandListener* listener, int command) {
    listener_ = listener;
    command_ = command;
    // Zero stands for no command: no rows are mapped here, and tellListener stays silent.
    if (command == 0) {
        return;
    }
    for (int i = 0; i < contentCount(); ++i) {
        mapEvents(getContent(i));
    }
}

void SelectForm::addItem(const SelectItem& item) {
    insertItem(contentCount(), item);
}

void SelectForm::insertItem(int index, const SelectItem& item) {
    Widget* widget = nullptr;
    if (item.checkable) {
        auto* check = new CheckItem();
        check->init(this, item.label, item.checked);
        widget = check;
    } else {
        auto* label = new Label();
        // The data pointer is cast without a check, so for a plain entry it must be null or point
        // to an Image.
        label->init(this, TextLayout(item.label, getFont(), 0, 0, nullptr),
                    static_cast<Image*>(item.data), true, nullptr, true);
        if (command_ != 0) {
            mapEvents(label);
        }
        widget = label;
    }
    // Keeps the insertion inside the list: with three entries, 7 becomes 3, and the -1 of an empty
    // selection becomes 0. Widget and item must then use the same index.
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    insertContent(index, widget);
    items_.insert(items_.begin() + index, item);
}

void SelectForm::removeContent(int index) {
    // An index outside the list leaves the items alone; the base class still gets the call.
    if (index >= 0 && index < static_cast<int>(items_.size())) {
        items_.erase(items_.begin() + index);
    }
    Form::removeContent(index);
}

void SelectForm::clearContent() {
    items_.clear();
    Form::clearContent();
}

// A check box holds its own state while the user toggles it, and items_ catches up only here. Read
// the states from the returned copy, not from items_ directly.
std::vector<SelectItem> SelectForm::items() {
    for (size_t i = 0; i < items_.size(); ++i) {
        Widget* widget = getContent(static_cast<int>(i));
        if (widget != nullptr && widget->isKindOf(WidgetType::CheckItem)) {
            items_[i].checked = static_cast<CheckItem*>(widget)->isChecked();
        }
    }
    return items_;
}

String SelectForm::selectedLabel() {
    int i = selectedIndex();
    return i >= 0 && i < static_cast<int>(items_.size()) ? items_[i].label : String();
}

String SelectForm::selectedValue() {
    int i = selectedIndex();
    return i >= 0 && i < static_cast<int>(items_.size()) ? items_[i].value : String();
}

// The match is exact, and among duplicates the first one wins.
int SelectForm::indexOfLabel(const String& text) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].label == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int SelectForm::indexOfValue(const String& text) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].value == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SelectForm::show(Screen* previous) {
    if (!TextFits(getBoldFont(), getTitle(), ScreenWidth())) {
        getTitleBar().setAlign(Label::AlignLeft);
    }
    Form::show(previous);
}

void SelectForm::openDialog(int okCommand) {
    // The entry's label is the dialog's title, without the dots that say it
    // asks for more ("Other ..." or "New group...").
    String title = selectedLabel().trim();
    // "Other ..." has nine characters: the cut leaves "Other " and the second trim takes off the
    // space.
    if (title.endsWith("...")) {
        title = title.substring(0, title.length() - 3).trim();
    }
    // Destroys the previous dialog before the new one is built; the assignment alone would build
    // the new one first. commandSink_ is declared ahead of inputDialog_ and so outlives it.
    inputDialog_.reset();
    inputDialog_ = std::make_unique<InputDialog>(getFormManager(), &commandSink_, title, String(),
                                                 InputMode::Any);
    // A typed value becomes one entry of the list: one line.
    inputDialog_->setPrompt(typedPrompt_, String(), true);
    // The confirming key carries the caller's command, which later tells onCommand whether to add
    // a plain entry or a checked one.
    inputDialog_->setSoftKeyText(okCommand, OkText, SoftKeyKind::Confirm);
    inputDialog_->setSoftKeyText(DialogCancelled, toolkit::CancelText, SoftKeyKind::Back);
    inputDialog_->show(this);
}

// The listener gets only the id; which entry was chosen it has to ask the form.
void SelectForm::tellListener() {
    if (listener_ != nullptr && command_ != 0) {
        listener_->onCommand(command_);
    }
}

int SelectForm::onCommand(int id) {
    // The soft key and a row's own event are treated alike. The test for zero keeps an unset
    // command from matching an id of 0.
    if (id == ChooseCommand || (command_ != 0 && id == command_)) {
        if (selectedIndex() < 0) {
            // Nothing chosen yet (the current value is not among the
            // rows): Select takes the user to the first row rather than
            // doing nothing, and in a list without rows says so.
            if (contentCount() > 0) {
                selectContent(0);
            } else {
                setStatus(GetLangString(toolkit::NothingToChooseText));
            }
            return 0;
        }
        String value = selectedValue();
        if (value == String(TypeValue)) {
            openDialog(ValueTyped);
        } else if (value == String(TypeCheckedValue)) {
            openDialog(CheckValueTyped);
        } else {
            tellListener();
        }
        return 0;
    }
    if (id == DialogCancelled) {
        getFormManager()->setNext(this);
        return 0;
    }
    if (id == ValueTyped && inputDialog_ != nullptr) {
        String text = inputDialog_->text();
        // The new entry takes the place of the selected marker row, which moves down: A, B, "..."
        // with row 2 selected becomes A, B, the typed text, "...".
        insertItem(selectedIndex(), SelectItem(text, GetImage(TypedEntryImage)));
        tellListener();
        return 0;
    }
    if (id == CheckValueTyped && inputDialog_ != nullptr) {
        String text = inputDialog_->text();
        // A value already in the list is not added twice, and its row keeps the state it has. The
        // listener is not told here; the form just comes back with its boxes.
        if (indexOfValue(text) == -1) {
            insertItem(selectedIndex(), SelectItem(text, text, true));
        }
        getFormManager()->setNext(this);
        return 0;
    }
    return Form::onCommand(id);
}
