#pragma once

#include <map>

#include "gui/ChoiceList.h"

// A choice list of check boxes: the pop-up's left soft key applies the check
// states and the box shows the checked labels joined by ", ". UI thread only.
class MultiChoiceList : public ChoiceList {
  public:
    static constexpr int ChecksApplied = 255;

    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::MultiChoiceList || ChoiceList::isKindOf(typeId);
    }
    void insertOption(int index, const String& value, const String& label, bool checked);
    // Shows the checked labels.
    void updateSummary();
    // Value to state of every check box; for a repeated value the first entry's.
    std::map<String, bool> checkedMap() const;
    void onCommand(int id) override;

  protected:
    SelectForm* makePopup() override;
};
