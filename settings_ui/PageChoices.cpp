#include "settings_ui/PageChoices.h"

#include "gui/ChoiceList.h"
#include "gui/ImageTable.h"
#include "settings_ui/SettingsForm.h"
#include "settings_ui/SettingsPage.h"

namespace {

String Decimal(int32_t number) {
    return String() + number;
}

}  // namespace

void AddChoice(ChoiceList& list, const String& value, const String& label) {
    list.addItem(value, label, GetImage(SettingsForm::RowImage));
}

void AddNumberChoices(ChoiceList& list, std::initializer_list<NumberChoice> choices) {
    for (const NumberChoice& choice : choices) {
        AddChoice(list, Decimal(choice.value), choice.label);
    }
}

void AddPlainNumbers(ChoiceList& list, std::initializer_list<int32_t> numbers) {
    for (int32_t number : numbers) {
        AddChoice(list, Decimal(number), Decimal(number));
    }
}

void SelectNumber(ChoiceList& list, int32_t stored) {
    list.select(Decimal(stored));
}

int32_t ChosenNumber(const ChoiceList& list, int32_t stored) {
    return SettingsNumber(StoredChoice(list, Decimal(stored)));
}
