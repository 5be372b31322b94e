#pragma once

#include <vector>

#include "data/DialPlan.h"
#include "settings_ui/RecordListForm.h"

// The user's dial plans at the calling service: pattern and provider per
// row, the first row selected.
class DialPlanListForm : public RecordListForm {
  public:
    DialPlanListForm(FormManager* formManager, const std::vector<DialPlan>& plans,
                     CommandListener* listener, int menuCommand, int rowCommand);

    // The row texts of a plan.
    static std::vector<String> RowTexts(const DialPlan& plan);
};
