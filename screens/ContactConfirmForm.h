#pragma once

#include "gui/Form.h"
#include "gui/PictureWidget.h"
#include "gui/TextBox.h"

struct RosterItemInfo;

// A yes-or-no question about one contact: a picture, the contact's name and
// the question, the answers on the soft keys. Either removing the contact
// or answering its request to see the user's presence. Both answers go to
// the listener; the form acts on neither. UI thread only.
class ContactConfirmForm : public Form {
  public:
    // Tells the subscription-request question apart from removal.
    struct Request {};

    // Remove the contact?
    ContactConfirmForm(FormManager* formManager, CommandListener* listener,
                       const RosterItemInfo* contact, int yesCommand, int noCommand);
    // Let the contact see the user's presence?
    ContactConfirmForm(Request, FormManager* formManager, CommandListener* listener,
                       const RosterItemInfo* contact, int yesCommand, int noCommand);
    ~ContactConfirmForm() override;

  private:
    void build(CommandListener* listener, const RosterItemInfo* contact, int title, int picture,
               int question, int yesCommand, int noCommand);

    TextBox question_;
    TextBox name_;
    PictureWidget picture_;
};
