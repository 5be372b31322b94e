/*
 * Fills up to two route lists and turns the chosen text back into a route name. A choice exists
 * only as list text: fillList writes the name between the route word and a space, and ChosenRoute
 * cuts it out again, so the two must keep the same pattern. The constructor decides which lists
 * are shown, and show opens the destination list when there is no callback leg.
 */
#include "settings_ui/CallRouteForm.h"

#include "foundation/StringUtil.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/Widget.h"
#include "net/Endpoints.h"
#include "xmpp/XmppSession.h"

namespace {

constexpr int TitleText = 57;
constexpr int OkText = 146;
constexpr int BackText = 1;
constexpr int NumberHeading = 58;
constexpr int RouteWord = 59;
constexpr int OwnPhoneHeading = 61;
// The calling service's own network: choosing it names no route.
constexpr const char* OwnNetworkRoute = "MORVELLINK";

}  // namespace

CallRouteForm::CallRouteForm(FormManager* formManager, CommandListener* listener, int okCommand,
                             const String& ownPhone, const String& calledAddress,
                             const ServiceRoutes& callbackRoutes,
                             const ServiceRoutes& destinationRoutes)
    : Form(formManager) {
    setCommandListener(listener);
    setTitle(GetLangString(TitleText), nullptr);
    setSoftKeyText(okCommand, OkText, SoftKeyKind::Command);
    setSoftKeyText(ToolkitCommand::GoBack, BackText, SoftKeyKind::Back);

    const String service = NormalizeJid(Endpoints::Get("ServiceBotJid"));
    // Both addresses are normalized before they are compared. Without a configured service address
    // nothing counts as the service, not even an empty called address.
    const bool toService = !service.isEmpty() && NormalizeJid(calledAddress) == service;
    fillList(destinationList_, GetLangString(NumberHeading) + " " + calledAddress,
             destinationRoutes, true, "  ");
    if (!toService) {
        addContent(&destinationList_);
        destinationShown_ = true;
    }
    if (!ownPhone.isEmpty()) {
        // When the service itself is called, the callback routes are listed by name without
        // prices.
        fillList(callbackList_, GetLangString(OwnPhoneHeading) + " " + ownPhone, callbackRoutes,
                 !toService, " ");
        addContent(&callbackList_);
    }
    selectContent(0);
    ownPhone_ = ownPhone;
    if (ownPhone_.isEmpty()) {
        // Set after fillList has put in the first route, so the list is filled with no confirming
        // command on it.
        destinationList_.setCommand(WidgetEvent::ValueChanged, okCommand);
    }
}

CallRouteForm::~CallRouteForm() {
    // The lists are members: out of the content before the panel goes.
    clearContent();
}

void CallRouteForm::show(Screen* previous) {
    Form::show(previous);
    // The key press follows Form::show, so the form is up before its list opens; a hidden list
    // gets no key.
    if (ownPhone_.isEmpty() && destinationShown_) {
        destinationList_.keyPressed(KeyCode::Fire);
    }
}

void CallRouteForm::fillList(ChoiceList& list, const String& caption, const ServiceRoutes& routes,
                             bool priced, const char* gap) {
    list.init(this, caption);
    for (const ServiceRoute& route : routes) {
        // The space at the end is the mark ChosenRoute searches for: for a route "abc" the text is
        // the route word, a space, "abc" and a space, and "abc" is read back.
        const String text =
            priced ? RouteItemText(route, gap) : GetLangString(RouteWord) + " " + route.first + " ";
        list.addItem(text, GetImage(RouteImage));
    }
    // Preselects the first route, so there is a choice even if the user touches nothing; front()
    // must not be called on an empty list.
    if (!list.getItems().empty()) {
        list.setText(list.getItems().front().label);
    }
}

String CallRouteForm::ChosenRoute(const ChoiceList& list) {
    const String name = TextBetween(list.text(), GetLangString(RouteWord) + " ", String(" "));
    return name == String(OwnNetworkRoute) ? String() : name;
}
