// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/ContactInfoForm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/AvatarStore.h"
#include "data/ContactValues.h"
#include "data/Settings.h"
#include "foundation/Folders.h"
#include "gui/FormManager.h"
#include "gui/GuiSettings.h"
#include "gui/KeyCode.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int MenuCommand = 51238;

void AddResource(RosterItemInfo& contact, const char* full) {
    if (contact.resources == nullptr) {
        contact.resources = std::make_unique<ContactResources>();
    }
    ContactResource resource;
    resource.jid = full;
    contact.resources->put(resource);
}

class ContactInfo : public testing::Test {
  protected:
    ~ContactInfo() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    ContactInfoForm* open(const RosterItemInfo* contact) {
        form = std::make_unique<ContactInfoForm>(screens.ui.gui.forms.get(), contact,
                                                 &screens.owner, MenuCommand);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }
    // A bookmarked room, so that its occupants get the occupant layout.
    void bookmark(const char* room, const char* host) {
        RoomBookmark mark;
        mark.room = room;
        mark.host = host;
        settings.bookmarkedRooms[mark.room + "@" + mark.host] = mark;
    }

    ScreenFixture screens;
    std::unique_ptr<ContactInfoForm> form;
};

TEST_F(ContactInfo, ContactTexts) {
    struct Case {
        const char* what;
        const char* status;
        const char* group;
        int resources;  // 0: active JID only
        const char* expected;
    } cases[] = {
        {"one resource, group", "", "Friends", 0,
         "Name:\nAnn\n \nAddress:\nann@example.org\n \nResources:\nphone\n \n"
         "Presence:\nAway\n \nSubscription:\nboth\n \nGroup:\nFriends"},
        {"two resources, status, no group", "out\nback soon", "", 2,
         "Name:\nAnn\n \nAddress:\nann@example.org\n \nResources:\nlaptop\nphone\n \n"
         "Presence:\nAway\nout\nback soon\n \nSubscription:\nboth\n "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ann = MakeContact("Ann", KindJabber, ShowAway, c.status);
        ann->subscription = SubscriptionBoth;
        ann->group = c.group;
        ann->activeJid = "ann@example.org/phone";
        if (c.resources == 2) {
            AddResource(*ann, "ann@example.org/phone");
            AddResource(*ann, "ann@example.org/laptop");
        } else {
            AddResource(*ann, "ann@example.org/phone");
        }
        EXPECT_EQ(open(ann.get())->infoText(), String(c.expected));
    }
    // No resources and no active resource: the section is empty.
    auto bare = MakeContact("Bob", KindJabber, ShowOffline);
    bare->activeJid = "bob@example.org";
    EXPECT_EQ(ContactInfoForm::buildText(*bare),
              String("Name:\nBob\n \nAddress:\nbob@example.org\n \nResources:\n\n \n"
                     "Presence:\nOffline\n \nSubscription:\nnone\n "));
}

TEST_F(ContactInfo, OccupantTexts) {
    bookmark("tea", "conference.example.org");
    struct Case {
        const char* realJid;
        const char* expected;
    } cases[] = {
        {"carol@example.org/home",
         "Nick:\ncarol\n \nRoom:\ntea@conference.example.org\n \n"
         "Address:\ncarol@example.org/home\n \nPresence:\nAvailable\n \n"
         "Role:\nmoderator\n \nAffiliation:\nowner"},
        {"",
         "Nick:\ncarol\n \nRoom:\ntea@conference.example.org\n \n"
         "Presence:\nAvailable\n \nRole:\nmoderator\n \nAffiliation:\nowner"},
    };
    for (const Case& c : cases) {
        auto carol = MakeContact("carol");
        carol->jid = "Tea@Conference.example.org/carol";
        carol->realJid = c.realJid;
        carol->role = RoleModerator;
        carol->affiliation = AffiliationOwner;
        EXPECT_EQ(ContactInfoForm::buildText(*carol), String(c.expected)) << c.realJid;
    }
}

TEST_F(ContactInfo, SoftKeysAndTheRecordGoingAway) {
    auto ann = MakeContact("Ann");
    open(ann.get());
    ann.reset();  // the owner deletes the record while the page is open
    EXPECT_EQ(form->jid(), String("ann@example.org"));
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{MenuCommand});
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
}

TEST_F(ContactInfo, AvatarOnlyForAStoredHash) {
    String stored = StoreAvatarFile(ZEL_SOURCE_DIR "/assets/images/zelvo.png", "ann@example.org");
    ASSERT_EQ(stored.length(), 40);
    // A picture outside the avatars folder that a hostile hash could reach.
    std::filesystem::copy_file(ZEL_SOURCE_DIR "/assets/images/zelvo.png",
                               SharedUserFolder() + "outside.origin",
                               std::filesystem::copy_options::overwrite_existing);
    std::string upper = stored.toUtf8Bytes();
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Case {
        const char* what;
        bool enabled;
        String hash;
        bool shown;
    } cases[] = {
        {"the record's hash", true, stored, true},
        {"the stored list's hash", true, String(), true},
        {"avatars switched off", false, stored, false},
        {"a hash leaving the folder", true, String("../outside"), false},
        {"upper-case digits", true, String::fromUtf8Bytes(upper), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.avatarsEnable = c.enabled;
        auto ann = MakeContact("Ann");
        ann->avatarHash = c.hash;
        open(ann.get());
        EXPECT_EQ(form->avatar() != nullptr, c.shown);
        EXPECT_EQ(form->contentCount(), c.shown ? 2 : 1);
    }
}

TEST_F(ContactInfo, Screen) {
    StoreAvatarFile(ZEL_SOURCE_DIR "/assets/images/zelvo.png", "ann@example.org");
    auto ann = MakeContact("Ann", KindJabber, ShowChat, "Free to talk");
    ann->subscription = SubscriptionBoth;
    ann->group = "Friends";
    ann->activeJid = "ann@example.org/phone";
    open(ann.get());
    EXPECT_TRUE(screens.ui.matchesReference("contact-info"));
    // A short card starts at the top, with no blank band above it.
    auto bob = MakeContact("Bob", KindJabber, ShowOffline);
    bob->activeJid = "bob@example.org";
    open(bob.get());
    EXPECT_TRUE(screens.ui.matchesReference("contact-info-short"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
