#include "settings_ui/RecordListForm.h"

#include <memory>

#include "gui/FormManager.h"
#include "gui/LangTable.h"
#include "gui/RuledList.h"

namespace {

constexpr int BackText = 1;
constexpr int MenuText = 43;

std::vector<String> LangTexts(const std::vector<int>& ids) {
    std::vector<String> texts;
    for (int id : ids) {
        texts.push_back(GetLangString(id));
    }
    return texts;
}

}  // namespace

RecordListForm::RecordListForm(FormManager* formManager, const Layout& layout,
                               CommandListener* listener, int menuCommand, int rowCommand)
    : Form(formManager), columnWidths_(layout.columnWidths), rowCommand_(rowCommand) {
    setCommandListener(listener);
    header_.init(this, LangTexts(layout.headerTexts), columnWidths_);
    auto table = std::make_unique<RuledList>();
    table->init(this, ScreenWidth(), contentHeight(), columnWidths_, &header_);
    table->setOwnsChildren(true);
    table_ = table.get();
    replaceContentPanel(std::move(table));
    if (menuCommand > 0) {
        setSoftKeyText(menuCommand, MenuText, SoftKeyKind::Command);
    }
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Cancel);
    setTitle(GetLangString(layout.titleText), nullptr);
}

RecordListForm::~RecordListForm() = default;

void RecordListForm::addRow(const std::vector<String>& texts) {
    auto* line = new ColumnHeader();
    line->init(table_, texts, columnWidths_);
    if (rowCommand_ != 0) {
        for (int event : {WidgetEvent::Click, WidgetEvent::Fire, WidgetEvent::AltSelect}) {
            line->setCommand(event, rowCommand_);
        }
    }
    table_->add(line);
    RepaintIfCurrent(this);
}

int RecordListForm::rowCount() const {
    return table_->count();
}

int RecordListForm::selectedRow() {
    return table_->selectedIndex();
}

ColumnHeader* RecordListForm::row(int i) const {
    return static_cast<ColumnHeader*>(table_->get(i));
}

std::vector<String> RecordListForm::rowTexts(int i) const {
    ColumnHeader* line = row(i);
    return line != nullptr ? line->getTexts() : std::vector<String>();
}

void RecordListForm::setRowTexts(int i, const std::vector<String>& texts) {
    if (ColumnHeader* line = row(i)) {
        line->setTexts(texts);
        RepaintIfCurrent(this);
    }
}

void RecordListForm::removeRow(int i) {
    if (i >= 0 && i < rowCount()) {
        table_->remove(i);
        RepaintIfCurrent(this);
    }
}
