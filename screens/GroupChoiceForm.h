#pragma once

#include <map>
#include <vector>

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

    // The entries of every group list: no group (the empty value), the
    // named groups in use in key order, and "..." for a new name of the
    // user's own; each with the group picture. The add-contact form's group
    // field lists the same entries.
    static std::vector<SelectItem> Entries(const std::map<String, int>& groups);
};
