#pragma once

#include "gui/ChoiceList.h"
#include "gui/CommandListener.h"
#include "gui/Form.h"
#include "settings_ui/ServiceRoutes.h"

// Before a callback call: the route to the called number and, when the
// user's own phone is called back, the route for that leg, each shown with
// its price. The OK key asks the listener to place the call; the listener
// reads the choices back. Without a callback leg the destination list opens
// at once and picking a route confirms it. UI thread only.
class CallRouteForm : public Form {
  public:
    static constexpr int RouteImage = 32;

    // ownPhone: empty when there is no callback leg. A called address equal
    // to the calling service's own account hides the destination list (the
    // service prices nothing for itself).
    CallRouteForm(FormManager* formManager, CommandListener* listener, int okCommand,
                  const String& ownPhone, const String& calledAddress,
                  const ServiceRoutes& callbackRoutes, const ServiceRoutes& destinationRoutes);
    ~CallRouteForm() override;

    // Opens the form; without a callback leg its destination list opens too.
    void show(Screen* previous);

    // The route names chosen; empty for none, and for the service's own
    // network, which is no particular route.
    String callbackRoute() const { return ChosenRoute(callbackList_); }
    String destinationRoute() const { return ChosenRoute(destinationList_); }

    ChoiceList& callbackList() { return callbackList_; }
    ChoiceList& destinationList() { return destinationList_; }

  private:
    static String ChosenRoute(const ChoiceList& list);
    void fillList(ChoiceList& list, const String& caption, const ServiceRoutes& routes, bool priced,
                  const char* gap);

    String ownPhone_;
    ChoiceList callbackList_;
    ChoiceList destinationList_;
    bool destinationShown_ = false;
};
