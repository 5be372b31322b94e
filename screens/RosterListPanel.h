#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gui/NoticeListPanel.h"

class RosterRow;
struct RosterItemInfo;

// The scrolling contact list of one roster group (or of a room's members):
// RosterRows kept in order of presence weight, then name, inserted, moved and
// removed one at a time without losing the user's selection. Owns its rows;
// the records stay the owner's, who removes a row before it deletes the
// record. UI thread only.
class RosterListPanel : public NoticeListPanel {
  public:
    static constexpr int SelectionColor = 0xD6D9E5;
    static constexpr int BackgroundImage = 55;
    static constexpr uint32_t EmptyTextColor = 0x808080;

    RosterListPanel() = default;

    bool isKindOf(int typeId) const override {
        return typeId == WidgetType::RosterListPanel || NoticeListPanel::isKindOf(typeId);
    }
    void paint(Canvas& canvas, bool focused) override;
    void insert(int index, Widget* child) override;
    void remove(int index) override;
    void clear() override;

    // rowCommand goes to the host when a row is clicked, fired or
    // alternatively selected. (In place of the list panel's init, whose
    // last argument is the orientation: the list is always vertical.)
    void init(WidgetHost* host, int width, int height, int rowCommand) override;
    // The layout of rows built from now on.
    void setShowAvatars(bool on) { showAvatars_ = on; }
    bool showAvatars() const { return showAvatars_; }
    // Said in the middle of the panel while it has no rows; empty: nothing.
    void setEmptyText(const String& text) { emptyText_ = text; }
    // Kept for the owner; the panel sends nothing with it.
    void setSecondCommand(int id) { secondCommand_ = id; }
    int secondCommand() const { return secondCommand_; }
    int rowCommand() const { return rowCommand_; }

    // The selected row stays selected.
    void insertRow(int index, const RosterItemInfo* contact);
    void addContact(const RosterItemInfo* contact);
    // By pointer; -1 when no row shows the record.
    int indexOf(const RosterItemInfo* contact) const;
    // index -1: the panel finds the row. A selection below the removed row
    // moves with its row; a removed selected row passes it to the row above.
    void removeContact(const RosterItemInfo* contact, int index);
    // Rebuilds the contact's row at its sorted place; the selected contact
    // stays selected.
    void updateContact(const RosterItemInfo* contact, int index);
    // Null when nothing or no contact row is selected.
    const RosterItemInfo* selectedContact();
    // As selectedContact, and a selected notice's contact.
    const RosterItemInfo* selectedData();

    // 0 for everyone while sorting by status is off; else attention, show
    // and network weights added.
    static int sortWeight(const RosterItemInfo* contact);
    // 1 when a goes before b, else -1; equal weights go by lower-cased name,
    // a first when the names are equal.
    static int compareContacts(const RosterItemInfo* a, const RosterItemInfo* b);
    int findInsertPosition(const RosterItemInfo* contact) const;
    // A row for the contact in the panel's layout, hosted by the panel and
    // sending the row command; not inserted yet.
    RosterRow* makeRow(const RosterItemInfo* contact);

  private:
    // Beside the rows: the contact of each, null for a notice, so that a
    // contact's row is found without asking every row.
    std::vector<const RosterItemInfo*> rowContacts_;
    // How many rows each contact has here: a contact without one is told at
    // once.
    std::unordered_map<const RosterItemInfo*, int32_t> rowCounts_;
    int32_t rowCommand_ = 0;
    int32_t secondCommand_ = 0;
    bool showAvatars_ = false;
    String emptyText_;
};
