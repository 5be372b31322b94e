#include "screens/GroupChoiceForm.h"

#include "gui/ImageTable.h"
#include "gui/LangTable.h"

namespace {

constexpr int TitleText = 249;
constexpr int NoGroupText = 250;
constexpr int NewGroupText = 248;
constexpr int EntryImage = 32;

}  // namespace

GroupChoiceForm::GroupChoiceForm(FormManager* formManager, CommandListener* listener, int command,
                                 const std::map<String, int>& groups, const String& currentGroup)
    : SelectForm(formManager, listener, command) {
    setTitle(GetLangString(TitleText), nullptr);
    void* picture = GetImage(EntryImage);
    addItem(SelectItem(String(), GetLangString(NoGroupText), picture));
    for (const auto& [name, unused] : groups) {
        if (!name.isEmpty()) {
            addItem(SelectItem(name, name, picture));
        }
    }
    addItem(SelectItem(String("..."), GetLangString(NewGroupText), picture));
    selectContent(indexOfValue(currentGroup));
}
