#pragma once

#include <vector>

#include "foundation/String.h"
#include "gui/ColumnHeader.h"
#include "gui/Form.h"

class CommandListener;
class RuledList;

// A two-column table of the records the calling service keeps for the user
// (SIP accounts, dial plans): a header, one row per record in the order the
// owner keeps them, the menu command on the left soft key and Back on the
// right. Tapping or firing a row sends the row command to the listener. The
// owner keeps row i and its record i in step. UI thread only.
class RecordListForm : public Form {
  public:
    struct Layout {
        int titleText;
        std::vector<int> headerTexts;
        std::vector<int> columnWidths;  // per cent of the row
    };

    RecordListForm(FormManager* formManager, const Layout& layout, CommandListener* listener,
                   int menuCommand, int rowCommand);
    ~RecordListForm() override;

    // Appends a row with the column texts.
    void addRow(const std::vector<String>& texts);
    int rowCount() const;
    // -1 when no row is selected.
    int selectedRow();
    // The texts of row i; empty out of range.
    std::vector<String> rowTexts(int i) const;
    // Nothing out of range.
    void setRowTexts(int i, const std::vector<String>& texts);
    void removeRow(int i);

    RuledList* table() const { return table_; }

  private:
    ColumnHeader* row(int i) const;

    ColumnHeader header_;
    std::vector<int> columnWidths_;
    int rowCommand_;
    RuledList* table_;  // the form's content panel, which owns the rows
};
