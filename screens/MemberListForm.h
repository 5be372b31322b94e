#pragma once

#include <map>
#include <memory>
#include <vector>

#include "gui/Form.h"

class RosterListPanel;
struct RosterItemInfo;

// The present occupants of a joined room as roster rows sorted like the
// contact list. The rows show the form's own copies of the occupant
// records, so the room may be left (and its records deleted) while the list
// is open. Built once: later presence does not change it. UI thread only.
class MemberListForm : public Form {
  public:
    static constexpr int BackCommand = 255;

    // occupants: the room's occupants keyed by full room JID, copied.
    MemberListForm(FormManager* formManager, const String& roomJid,
                   const std::map<String, std::unique_ptr<RosterItemInfo>>& occupants,
                   CommandListener* listener, bool avatars, int menuCommand, int rowCommand,
                   int infoCommand);
    ~MemberListForm() override;

    int onCommand(int id) override;
    // The form's copy of the selected occupant; null when none.
    const RosterItemInfo* selectedMember();
    // A row for a record the form keeps, at index.
    void insertRow(int index, const RosterItemInfo* occupant);

    RosterListPanel* rosterPanel() const { return panel_; }
    const String& roomJid() const { return roomJid_; }

  private:
    int infoCommand_;
    RosterListPanel* panel_ = nullptr;  // the content panel, owned by Form
    String roomJid_;
    std::vector<std::unique_ptr<RosterItemInfo>> members_;
};
