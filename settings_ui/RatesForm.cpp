#include "settings_ui/RatesForm.h"

#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/TextBox.h"

namespace {

constexpr int TitleText = 69;
constexpr int BackText = 1;
constexpr int NumberHeading = 58;

}  // namespace

RatesForm::RatesForm(FormManager* formManager, const String& ownPhone, const String& calledAddress,
                     const ServiceRoutes& callbackRoutes, const ServiceRoutes& destinationRoutes)
    : Form(formManager) {
    // The lines are made here and deleted with the panel.
    getContentPanel()->setOwnsChildren(true);
    setContentPaging(true);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);
    addLine(GetLangString(NumberHeading) + " " + calledAddress);
    for (const ServiceRoute& route : destinationRoutes) {
        addLine(RouteItemText(route, " "));
    }
    if (!ownPhone.isEmpty()) {
        addLine(String(" \n") + GetLangString(NumberHeading) + " " + ownPhone);
        for (const ServiceRoute& route : callbackRoutes) {
            addLine(RouteItemText(route, " "));
        }
    }
    selectContent(0);
}

RatesForm::~RatesForm() = default;

void RatesForm::addLine(const String& text) {
    auto* line = new TextBox();
    line->init(this, text, getFont(), 0, true);
    addContent(line);
}
