#pragma once

#include <memory>
#include <vector>

#include "data/DialPlan.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/CommandListener.h"
#include "gui/EditField.h"
#include "gui/Form.h"

class SelectForm;

// The editor of one dial plan at the calling service. The provider is not
// typed: activating its field sends the providers command to the listener,
// which asks the service for the providers that carry the pattern and hands
// their names to showProviderList; the user picks one there. Changing the
// pattern clears the provider. OK checks the number (1 to 999) and the
// provider, refuses a ";" or a line break in the pattern or the extra text,
// copies the fields into the plan and sends the OK command; the form stays
// open. Notes stay until the form closes. UI thread only.
class DialPlanForm : public Form {
  public:
    static constexpr int OkCommand = 254;
    static constexpr int ProviderActivated = 253;
    static constexpr int ProviderPicked = 252;
    static constexpr int PatternChanged = 251;

    DialPlanForm(FormManager* formManager, const DialPlan& plan, CommandListener* listener,
                 int okCommand, int providersCommand);
    ~DialPlanForm() override;

    // The edited plan, as of the last accepted OK.
    DialPlan plan() const { return plan_; }
    // The pattern as typed now, not as stored.
    String patternText() { return pattern_.getText(); }
    // Opens a picker of names over the editor; the current provider is
    // selected in it (the last of equal names).
    void showProviderList(const std::vector<String>& names);
    int onCommand(int id) override;

    EditField& numberField() { return number_; }
    EditField& patternField() { return pattern_; }
    EditField& extraNumberField() { return extraNumber_; }
    EditField& extraTextField() { return extraText_; }
    CheckItem& enabledBox() { return enabled_; }
    CheckItem& optionBox() { return option_; }
    ChoiceList& providerChoice() { return provider_; }
    // The picker held; null before the first names arrive.
    SelectForm* picker() const { return picker_.get(); }

  private:
    // Hands the picker's choice to the editor.
    class PickerListener : public CommandListener {
      public:
        explicit PickerListener(DialPlanForm& form) : form_(form) {}
        void onCommand(int id) override { form_.onCommand(id); }

      private:
        DialPlanForm& form_;
    };

    void confirm();

    std::unique_ptr<SelectForm> picker_;
    PickerListener pickerListener_{*this};
    CommandListener* listener_;
    int32_t okCommand_;
    int32_t providersCommand_;
    EditField number_;
    EditField pattern_;
    EditField extraNumber_;
    EditField extraText_;
    CheckItem enabled_;
    DialPlan plan_;
    ChoiceList provider_;
    CheckItem option_;
};
