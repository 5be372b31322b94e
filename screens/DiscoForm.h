#pragma once

#include <map>
#include <vector>

#include "foundation/PeerText.h"
#include "gui/SelectForm.h"
#include "xmpp/XmppVocabulary.h"

// The list of one browsed address of service discovery: first the actions
// the address offers (register, execute a command, join, search), then its
// items. Choosing a row sends the choose command; the owner reads the row
// back: an action's keyword through selectedValue, an item through the
// getters. UI thread only.
class DiscoForm : public SelectForm {
  public:
    // items: (jid, name, node); identities: (category, type, name);
    // features: keyed by feature name. The title is a server's words too.
    DiscoForm(FormManager* formManager, CommandListener* listener, int chooseCommand,
              int backCommand, const PeerText& title, const std::vector<DiscoItem>& items,
              const std::vector<DiscoItem>& identities, const std::map<String, String>& features,
              const String& browsedAddress);

    // "" for an action row (and with nothing selected).
    String selectedJid();
    PeerText selectedName();
    String selectedNode();
    String serverJid() const { return server_; }
    bool namesRepeat() const { return namesRepeat_; }

    // The name, or the jid for an item without one; with the address in
    // brackets after a name when asked; as much of it as two rows hold.
    static PeerText itemText(const String& jid, const String& name, bool withAddress);
    // Null for an action row or no selection.
    const DiscoItem* selectedItem();

  private:
    std::vector<DiscoItem> items_;
    String server_;
    bool namesRepeat_ = false;
};
