#pragma once

#include <map>

#include "gui/SelectForm.h"

// The list from which the user picks a contact's roster group: no group, the
// groups in use and a new name of the user's own, the current group
// preselected. The choice goes to the listener as the command; the owner
// reads selectedValue. UI thread only.
class GroupChoiceForm : public SelectForm {
  public:
    // groups: the groups in use keyed by name (the values are not read);
    // no entry is selected when currentGroup is not among them.
    GroupChoiceForm(FormManager* formManager, CommandListener* listener, int command,
                    const std::map<String, int>& groups, const String& currentGroup);
};
