#include "settings_ui/RecordFieldNote.h"

#include "data/SipRecordText.h"
#include "gui/EditField.h"
#include "gui/LangTable.h"

namespace {

constexpr int Red = 0xFF0000;
constexpr int RecordBreakText = 609;

}  // namespace

bool NoteInRed(EditField& field, int langId) {
    field.setNote(GetLangString(langId));
    field.setNoteColor(Red);
    return true;
}

bool RefuseRecordBreak(std::initializer_list<EditField*> fields) {
    bool refused = false;
    for (EditField* field : fields) {
        if (!FitsRecordField(field->getText())) {
            refused = NoteInRed(*field, RecordBreakText);
        }
    }
    return refused;
}
