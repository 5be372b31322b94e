#pragma once

#include <memory>
#include <vector>

#include "gui/CommandListener.h"
#include "gui/Form.h"
#include "screens/FormCommandSink.h"

class IdLabel;
class InputDialog;

// The quick status list of an account whose server keeps shared status
// lists: a section for "available" and one for "busy", each with its header,
// the texts used recently with that show and a row to type a new one, then
// the away and the invisible rows. A header, the away or the invisible row
// confirms at once; a recent text confirms from the left soft key or opens
// for editing when activated; a new-text row always asks for the text. The
// form only collects the choice: the listener reads selectedType and
// selectedText when the form's command arrives. UI thread only.
class PickListForm : public Form {
  public:
    static constexpr int ChooseCommand = 251;
    static constexpr int DialogCancelled = 252;
    static constexpr int DialogConfirmed = 253;
    static constexpr int RowActivated = 254;

    // The shows are the XMPP client's numbers: 1 available, 2 busy, 3 away,
    // 6 invisible.
    PickListForm(FormManager* formManager, const std::vector<String>& recentAvailable,
                 const std::vector<String>& recentBusy, CommandListener* listener, int command,
                 int currentShow, const String& currentText);
    ~PickListForm() override;

    int onCommand(int id) override;

    // The show of the selected row; 1 when none is selected.
    int selectedType();
    // The selected row's text; empty for none, for the two headers and for
    // the invisible row.
    String selectedText();

    // The text dialog while one exists; null otherwise.
    InputDialog* textDialog() const { return dialog_.get(); }

  private:
    IdLabel* makeRow(int show, const String& text);
    IdLabel* addRow(int show, const String& text);
    IdLabel* selectedRow();
    void choose(int command);
    void confirmTyped();

    CommandListener* listener_;
    int command_;
    int pendingShow_ = 0;
    // Rows told apart by what they are, not by their text, so that a status
    // text worded like one of them keeps its own meaning; owned by the
    // content.
    std::vector<const IdLabel*> headerRows_;
    std::vector<const IdLabel*> newTextRows_;
    FormCommandSink dialogListener_{*this};
    std::unique_ptr<InputDialog> dialog_;
};
