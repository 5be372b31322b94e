#include "settings_ui/DialPlanListForm.h"

namespace {

const RecordListForm::Layout PlanLayout{406, {407, 401}, {30, 70}};

}  // namespace

DialPlanListForm::DialPlanListForm(FormManager* formManager, const std::vector<DialPlan>& plans,
                                   CommandListener* listener, int menuCommand, int rowCommand)
    : RecordListForm(formManager, PlanLayout, listener, menuCommand, rowCommand) {
    for (const DialPlan& plan : plans) {
        addRow(RowTexts(plan));
    }
    selectContent(0);
}

std::vector<String> DialPlanListForm::RowTexts(const DialPlan& plan) {
    return {plan.pattern, plan.provider};
}
