#pragma once

#include <memory>
#include <vector>

#include "gui/CommandListener.h"
#include "gui/Form.h"
#include "gui/SelectItem.h"

class InputDialog;

// A full-screen list from which the user picks one entry: plain entries are
// labels, check-box entries CheckItems. The chosen entry goes to the
// listener as the form's command. An entry whose value is "..." (or ">...")
// asks for a value of the user's own in an input dialog and adds it to the
// list (a checked check box for ">..."). UI thread only.
class SelectForm : public Form {
  public:
    // Commands of the form's soft keys and its input dialog.
    static constexpr int ChooseCommand = 225;
    static constexpr int DialogCancelled = 222;
    static constexpr int ValueTyped = 223;
    static constexpr int CheckValueTyped = 221;
    // The picture of an entry the user typed in.
    static constexpr int TypedEntryImage = 32;

    explicit SelectForm(FormManager* formManager);
    SelectForm(FormManager* formManager, CommandListener* listener, int command);
    ~SelectForm() override;

    // Entry widgets made from now on, and the existing ones, send command.
    void setItemCommand(CommandListener* listener, int command);
    void addItem(const SelectItem& item);
    void insertItem(int index, const SelectItem& item);
    void removeContent(int index);
    void clearContent();
    // The entries with the current states of their check boxes.
    std::vector<SelectItem> items();
    // "" with no entry selected.
    String selectedLabel();
    String selectedValue();
    // -1 when no entry has it.
    int indexOfLabel(const String& text) const;
    int indexOfValue(const String& text) const;
    // A title wider than the screen is left-aligned.
    void show(Screen* previous);
    int onCommand(int id) override;

    // The open custom-value dialog; null when none.
    InputDialog* getInputDialog() const { return inputDialog_.get(); }
    // What the custom-value dialog asks for; empty: no prompt.
    void setTypedPrompt(const String& prompt) { typedPrompt_ = prompt; }

  private:
    void setUp(CommandListener* listener, int command);
    void mapEvents(Widget* widget) const;
    void openDialog(int okCommand);
    void tellListener();

    // Hands the input dialog's commands to the form.
    class DialogListener : public CommandListener {
      public:
        explicit DialogListener(SelectForm& form) : form_(form) {}
        void onCommand(int id) override { form_.onCommand(id); }

      private:
        SelectForm& form_;
    };

    DialogListener commandSink_{*this};
    std::unique_ptr<InputDialog> inputDialog_;
    String typedPrompt_;
    CommandListener* listener_ = nullptr;
    int command_ = 0;
    std::vector<SelectItem> items_;
};
