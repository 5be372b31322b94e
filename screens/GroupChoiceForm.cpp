#include "screens/GroupChoiceForm.h"

#include "gui/ImageTable.h"
#include "gui/LangTable.h"

namespace {

constexpr int TitleText = 249;
constexpr int NoGroupText = 250;
constexpr int NewGroupText = 248;
constexpr int EntryImage = 32;
constexpr int NewGroupPromptText = 626;

}  // namespace

GroupChoiceForm::GroupChoiceForm(FormManager* formManager, CommandListener* listener, int command,
                                 const std::map<String, int>& groups, const String& currentGroup)
    : SelectForm(formManager, listener, command) {
    setTitle(GetLangString(TitleText), nullptr);
    setTypedPrompt(GetLangString(NewGroupPromptText));
    for (const SelectItem& entry : Entries(groups)) {
        addItem(entry);
    }
    selectContent(indexOfValue(currentGroup));
}

std::vector<SelectItem> GroupChoiceForm::Entries(const std::map<String, int>& groups) {
    void* picture = GetImage(EntryImage);
    std::vector<SelectItem> entries;
    entries.emplace_back(String(), GetLangString(NoGroupText), picture);
    for (const auto& [name, unused] : groups) {
        if (!name.isEmpty()) {
            entries.emplace_back(name, name, picture);
        }
    }
    entries.emplace_back(String("..."), GetLangString(NewGroupText), picture);
    return entries;
}
