#pragma once

#include "gui/Form.h"
#include "settings_ui/ServiceRoutes.h"

// The prices of the routes to a called number and, when the user's own
// phone is called back, of the routes to that phone: text lines for
// information, with a Back key only. UI thread only.
class RatesForm : public Form {
  public:
    // ownPhone: empty when only the called number was priced.
    RatesForm(FormManager* formManager, const String& ownPhone, const String& calledAddress,
              const ServiceRoutes& callbackRoutes, const ServiceRoutes& destinationRoutes);
    ~RatesForm() override;

  private:
    void addLine(const String& text);
};
