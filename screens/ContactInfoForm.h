#pragma once

#include <map>
#include <memory>
#include <vector>

#include "data/ContactResource.h"
#include "gui/Form.h"
#include "gui/PictureWidget.h"
#include "gui/TextBox.h"

class Image;
struct RosterItemInfo;

// A read-only page about one contact or room occupant: name, address,
// resources, presence, subscription and group, or for an occupant its room,
// real address, role and affiliation; the avatar below. Built from the record
// and shown again from it when the owner says it changed: it keeps the JID
// and the texts, never the record, which the owner may delete while the page
// is open. Menu on the left soft key, Back on the right. UI thread only.
class ContactInfoForm : public Form {
  public:
    ContactInfoForm(FormManager* formManager, const RosterItemInfo* contact,
                    CommandListener* target, int menuCommand);
    ~ContactInfoForm() override;

    // The contact's JID, for the owner to find the record again.
    const String& jid() const { return jid_; }
    // The record of that JID changed: its title and texts again.
    void update(const RosterItemInfo& contact);
    String infoText() const { return info_.getText(); }
    // Null when no avatar was loaded.
    Image* avatar() const { return avatarImage_.get(); }

    // The page's text for a record, by the contact or the occupant layout.
    static String buildText(const RosterItemInfo& contact);

  private:
    PictureWidget picture_;
    TextBox info_;
    std::unique_ptr<Image> avatarImage_;
    String jid_;
};

// The values of a contact's resource map, in key order.
std::vector<ContactResource> ResourcesToVector(const std::map<String, ContactResource>& resources);
