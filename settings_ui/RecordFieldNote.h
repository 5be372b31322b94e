#pragma once

#include <initializer_list>

class EditField;

// The red notes under the fields of the calling-service record editors.

// Puts language string langId under field in red; always true, so a chain
// of checks can stop at the first note.
bool NoteInRed(EditField& field, int langId);

// Notes every field whose text holds a ";" or a line break, which would cut
// the record the service stores and sends back; whether any did.
bool RefuseRecordBreak(std::initializer_list<EditField*> fields);
