// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture foundation/TempFolder
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "calls/NotificationSounds.h"
#include "data/AvatarStore.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Base64.h"
#include "foundation/DateTime.h"
#include "foundation/Digest.h"
#include "foundation/Files.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/ContactConfirmForm.h"
#include "screens/ContactInfoForm.h"
#include "screens/FileBrowserForm.h"
#include "screens/InfoForm.h"
#include "screens/RosterListPanel.h"
#include "screens/RosterRow.h"
#include "screens/VCardForm.h"
#include "settings_ui/AvatarsSettingsForm.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/foundation/TempFolder_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A PNG of the given size as a vCard carries it, and its SHA-1.
struct Photo {
    String base64;
    String hash;
};

Photo MakePhoto(const TempFolder& folder, int width) {
    std::unique_ptr<Image> picture = Image::blankDib(width, 8);
    EXPECT_EQ(Image::save(picture.get(), folder.file("photo.png"), Image::FormatPng), 0);
    const std::string bytes = folder.read("photo.png");
    const String raw(bytes.data(), 0, static_cast<int>(bytes.size()));
    return {Base64EncodeText(raw), Sha1Hex(raw)};
}

std::string Utf8(const String& text) {
    return text.toUtf8Bytes();
}

std::string PhotoUpdate(const String& hash) {
    return "<x xmlns='vcard-temp:x:update'><photo>" + Utf8(hash) + "</photo></x>";
}

class VCards : public testing::Test, public MainFormSession {
  protected:
    VCards() {
        settings.avatarsEnable = true;
        settings.avatarHash = String();
        settings.avatarHashDate = String();
        settings.bookmarkedRooms.clear();
        SetAvatarSize(16);
        // Contacts of each test have names of their own: the store's lists
        // live as long as the program.
        static int serial = 0;
        suffix_ = std::to_string(++serial);
    }
    ~VCards() override {
        // The popup outlives the form manager of each test.
        DeleteWaitPopup();
        StopSound();
        Endpoints::Reload();
    }

    // A roster contact of this test, online.
    RosterItemInfo* buddy(const std::string& user) {
        key_ = user + suffix_ + "@localhost";
        return online(key_.c_str(), user.c_str());
    }
    void announce(const String& hash) {
        presence((key_ + "/r1").c_str(), PhotoUpdate(hash).c_str());
    }
    // The ids of the vCard requests sent since the last look, with their
    // addresses ("" for the own).
    std::vector<std::pair<std::string, std::string>> vCardRequests() {
        static const std::regex get(
            "<iq (?:to='([^']*)' )?type='get' id='([^']+)'><vCard xmlns='vcard-temp'/></iq>");
        std::vector<std::pair<std::string, std::string>> found;
        const std::string text = sent();
        for (std::sregex_iterator it(text.begin(), text.end(), get), end; it != end; ++it) {
            found.emplace_back((*it)[2].str(), (*it)[1].str());
        }
        return found;
    }
    // The one request sent since the last look; its id.
    std::string oneRequest(const std::string& to) {
        auto requests = vCardRequests();
        EXPECT_EQ(requests.size(), 1u);
        if (requests.size() != 1) {
            return "none";
        }
        EXPECT_EQ(requests[0].second, to);
        return requests[0].first;
    }
    void answer(const std::string& id, const std::string& from, const std::string& card) {
        const std::string sender = from.empty() ? "" : " from='" + from + "'";
        feed("<iq type='result' id='" + id + "'" + sender + "><vCard xmlns='vcard-temp'>" + card +
             "</vCard></iq>");
    }
    void fail(const std::string& id, const std::string& from,
              const std::string& condition = "item-not-found") {
        const std::string sender = from.empty() ? "" : " from='" + from + "'";
        feed("<iq type='error' id='" + id + "'" + sender + "><error type='cancel'><" + condition +
             " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
    }
    static std::string PhotoCard(const Photo& photo) {
        return "<FN>Bob</FN><PHOTO><TYPE>image/png</TYPE><BINVAL>" + Utf8(photo.base64) +
               "</BINVAL></PHOTO>";
    }
    Screen* current() { return screens.ui.gui.forms->current(); }

    TempFolder pictures;
    std::string suffix_;
    std::string key_;
};

// Which presences lead to a vCard request.
TEST_F(VCards, AnnouncedPictureIsAskedForOnlyWhenWanted) {
    const Photo photo = MakePhoto(pictures, 3);
    Endpoints::Set("ServiceDomain", "calls.example");
    const struct Case {
        const char* what;
        std::string user;  // the contact's user part (made unique per case)
        std::string host;
        String hash;
        bool avatars;
        bool asked;
    } cases[] = {
        {"a contact's new picture", "bob", "localhost", photo.hash, true, true},
        {"pictures switched off", "carl", "localhost", photo.hash, false, false},
        {"no picture announced", "dan", "localhost", String(), true, false},
        {"a gateway's user", "eve%hotmail.com", "msn.gw", photo.hash, true, false},
        {"the gateway itself", "", "icq.gw", photo.hash, true, false},
        {"an address of the calling service", "fay", "calls.example", photo.hash, true, false},
        {"a hash that is no file name", "gil", "localhost", "../../../etc/passwd", true, false},
        {"a hash of the wrong length", "hal", "localhost", "abc123", true, false},
    };
    make();
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.avatarsEnable = c.avatars;
        const std::string jid =
            (c.user.empty() ? "" : c.user + std::to_string(++serial) + suffix_ + "@") + c.host;
        push(jid.c_str(), "", "");
        sent();
        presence((jid + "/r1").c_str(), PhotoUpdate(c.hash).c_str());
        auto requests = vCardRequests();
        EXPECT_EQ(requests.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(form->duties().pendingAvatars().count(String::fromUtf8Bytes(jid)),
                  c.asked ? 1u : 0u);
    }
}

// A contact's picture is announced and sent in its namespaces however they
// are prefixed; a same-named element of another namespace announces or
// carries none.
TEST_F(VCards, PicturesAreReadByTheirNamespaces) {
    const struct {
        const char* what;
        const char* update;  // %s: the hash
        bool asked;
        const char* card;  // %s: the picture
        bool stored;
    } cases[] = {
        {"prefixed", "<u:x xmlns:u='vcard-temp:x:update'><u:photo>%s</u:photo></u:x>", true,
         "<v:PHOTO xmlns:v='vcard-temp'><v:BINVAL>%s</v:BINVAL></v:PHOTO>", true},
        {"announced in another namespace", "<x xmlns='urn:evil'><photo>%s</photo></x>", false, "",
         false},
        {"its photo in another namespace",
         "<x xmlns='vcard-temp:x:update'><photo xmlns='urn:evil'>%s</photo></x>", false, "", false},
        {"sent in another namespace", "<x xmlns='vcard-temp:x:update'><photo>%s</photo></x>", true,
         "<PHOTO xmlns='urn:evil'><BINVAL>%s</BINVAL></PHOTO>", false},
    };
    const auto fill = [](const char* pattern, const String& value) {
        std::string text = pattern;
        const std::size_t at = text.find("%s");
        return at == std::string::npos ? text : text.replace(at, 2, Utf8(value));
    };
    make();
    int width = 40;  // sizes no other test stores: the store lasts the program
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Photo photo = MakePhoto(pictures, width++);
        ASSERT_NE(buddy("bob" + std::to_string(width)), nullptr);
        sent();
        presence((key_ + "/r1").c_str(), fill(c.update, photo.hash).c_str());
        const auto requests = vCardRequests();
        EXPECT_EQ(requests.size(), c.asked ? 1u : 0u);
        if (requests.size() != 1) {
            continue;
        }
        answer(requests[0].first, key_, fill(c.card, photo.base64));
        EXPECT_EQ(HasAvatarImage(photo.hash), c.stored ? 1 : 0);
    }
}

// One request per contact until its answer; a stored picture is not asked
// again; the answer stores the picture under its hash, which then shows in
// the contact's row.
TEST_F(VCards, PictureArrivesOnceAndShowsInTheRow) {
    const Photo photo = MakePhoto(pictures, 4);
    make();
    RosterItemInfo* bob = buddy("bob");
    ASSERT_NE(bob, nullptr);
    sent();
    announce(photo.hash);
    const std::string id = oneRequest(key_);
    announce(photo.hash);
    EXPECT_TRUE(vCardRequests().empty());
    EXPECT_EQ(ContactAvatar(bob), nullptr);

    answer(id, key_, PhotoCard(photo));
    const String key = String::fromUtf8Bytes(key_);
    EXPECT_EQ(HasAvatarImage(photo.hash), 1);
    EXPECT_EQ(AvatarHashForJid(key), photo.hash);
    EXPECT_EQ(form->duties().pendingAvatars().count(key), 0u);
    EXPECT_EQ(IsBadAvatar(key, photo.hash), 0);
    EXPECT_NE(ContactAvatar(bob), nullptr);
    // Nothing was asked of the user: no screen opens.
    EXPECT_EQ(form->vCardForm(), nullptr);

    announce(photo.hash);
    EXPECT_TRUE(vCardRequests().empty());
}

// "Save picture" on the contact's page and "Save" on its vCard open a folder
// browser at the folder last used; its Save key writes the picture there,
// named after the contact with the extension of its format, and returns.
TEST_F(VCards, PicturesAreSavedIntoTheChosenFolder) {
    const Photo photo = MakePhoto(pictures, 9);
    const std::string png = pictures.read("photo.png");
    const String out = pictures.path() + "out/";
    std::filesystem::create_directories(out.toUtf8Bytes());
    make();
    showForm();
    RosterItemInfo* bob = buddy("bob");
    const std::string bobKey = key_;
    sent();
    announce(photo.hash);
    answer(oneRequest(bobKey), bobKey, PhotoCard(photo));
    ASSERT_EQ(HasAvatarImage(photo.hash), 1);

    const struct {
        const char* what;
        int command;
    } cases[] = {{"the contact's picture", 51241}, {"the vCard photo", 51246}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings.defaultDir = out;
        const String saved = out + SafeFileName(String::fromUtf8Bytes(bobKey)) + ".png";
        FileDelete(saved);
        form->openContactInfo(bob);
        if (c.command == 51246) {
            form->handleVCardCommand(MainForm::kContactVCardCommand);
            answer(oneRequest(bobKey), bobKey, PhotoCard(photo));
            ASSERT_NE(form->vCardForm(), nullptr);
            ASSERT_EQ(current(), form->vCardForm());
        }
        Screen* before = current();
        // As the page's menu and the card's Save key send it.
        form->onCommand(c.command);
        screens.ui.gui.pump();
        ASSERT_NE(current(), before);
        auto* browser = static_cast<FileBrowserForm*>(current());
        EXPECT_EQ(browser->currentFolder(), pictures.path());
        EXPECT_EQ(browser->selectedLabel(), String("out/"));
        screens.ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(current(), before);
        EXPECT_EQ(ReadFile(saved.toUtf8Bytes()), png);
    }
}

// OK on the avatars page lets go of the pictures of the old size, but the
// rows keep drawing them until the main form's rebuild on the next tick has
// given them the new ones.
TEST_F(VCards, RowsDrawTheirPicturesUntilTheAvatarsPageRebuildsThem) {
    const Photo photo = MakePhoto(pictures, 21);
    make();
    RosterItemInfo* bob = buddy("bob");
    sent();
    announce(photo.hash);
    answer(oneRequest(key_), key_, PhotoCard(photo));
    RosterListPanel* list = all();
    ASSERT_GE(list->indexOf(bob), 0);
    const Image* shown = static_cast<RosterRow*>(list->get(list->indexOf(bob)))->getAvatar();
    ASSERT_NE(shown, nullptr);
    const int width = shown->width();

    AvatarsSettingsForm page(screens.ui.gui.forms.get(), &form->settingsOwner(), TheAvatarStore());
    page.onCommand(SettingsPage::OkCommand);  // nothing changed: applied at once
    EXPECT_EQ(shown->width(), width);
    showForm();
    EXPECT_GT(TheAvatarStore().retiredImageCount(), 0);

    run();
    EXPECT_EQ(TheAvatarStore().retiredImageCount(), 0);
    EXPECT_NE(static_cast<RosterRow*>(list->get(list->indexOf(bob)))->getAvatar(), shown);
}

// An unanswered fetch holds back that contact's requests until the tick,
// a minute after the last request, lets them go.
TEST_F(VCards, UnansweredFetchIsRetriedOnlyAfterAMinute) {
    const Photo photo = MakePhoto(pictures, 14);
    make();
    buddy("bob");
    sent();
    announce(photo.hash);
    oneRequest(key_);
    for (int second = 0; second < 55; ++second) {
        screens.ui.gui.advance(MainForm::kTickMs);
    }
    announce(photo.hash);
    EXPECT_TRUE(vCardRequests().empty());
    for (int second = 0; second < 10; ++second) {
        screens.ui.gui.advance(MainForm::kTickMs);
    }
    EXPECT_TRUE(form->duties().pendingAvatars().empty());
    announce(photo.hash);
    oneRequest(key_);
}

// At log-in without today's own hash the own vCard is fetched silently: its
// picture becomes the own hash, dated today, and goes out in a presence.
TEST_F(VCards, OwnPictureFetchedAtLogInIsAnnounced) {
    const Photo photo = MakePhoto(pictures, 15);
    make();
    showForm();
    sent();
    form->requestOwnAvatar("0123456789012345678901234567890123456789");
    EXPECT_EQ(form->duties().pendingAvatars().count("alice@localhost"), 1u);
    answer(oneRequest(""), "", PhotoCard(photo));
    EXPECT_TRUE(form->duties().pendingAvatars().empty());
    EXPECT_EQ(settings.avatarHash, photo.hash);
    EXPECT_EQ(settings.avatarHashDate, DateTime::Now().FormatDate());
    EXPECT_NE(sent().find("<photo>" + Utf8(photo.hash) + "</photo>"), std::string::npos);
    EXPECT_EQ(form->vCardForm(), nullptr);

    // The same picture fetched again (a later session of the day whose first
    // fetch was answered late) sends no second presence.
    form->requestOwnAvatar(photo.hash);
    answer(oneRequest(""), "", PhotoCard(photo));
    EXPECT_EQ(sent().find("<presence"), std::string::npos);
}

// A vCard whose picture is not the one announced marks the announcement bad:
// the same hash is never asked for again, a new one is.
TEST_F(VCards, MismatchedPictureMarksTheAnnouncedHashBad) {
    const Photo announced = MakePhoto(pictures, 5);
    const Photo delivered = MakePhoto(pictures, 6);
    const Photo later = MakePhoto(pictures, 7);
    make();
    buddy("bob");
    sent();
    announce(announced.hash);
    answer(oneRequest(key_), key_, PhotoCard(delivered));
    const String key = String::fromUtf8Bytes(key_);
    EXPECT_EQ(IsBadAvatar(key, announced.hash), 1);
    EXPECT_EQ(AvatarHashForJid(key), delivered.hash);

    announce(announced.hash);
    EXPECT_TRUE(vCardRequests().empty());
    announce(later.hash);
    answer(oneRequest(key_), key_, PhotoCard(later));
    EXPECT_EQ(IsBadAvatar(key, announced.hash), 0);
}

// A picture that will not decode stores nothing and is not fetched again.
TEST_F(VCards, UndecodablePictureIsNotFetchedAgain) {
    const String junk = Base64EncodeText("not a picture at all");
    const String announced = Sha1Hex("not a picture at all");
    make();
    buddy("bob");
    sent();
    announce(announced);
    answer(oneRequest(key_), key_, "<PHOTO><BINVAL>" + Utf8(junk) + "</BINVAL></PHOTO>");
    EXPECT_EQ(HasAvatarImage(announced), 0);
    EXPECT_EQ(IsBadAvatar(String::fromUtf8Bytes(key_), announced), 1);
    announce(announced);
    EXPECT_TRUE(vCardRequests().empty());
}

// The own vCard on request: the wait, the edit screen over the main form,
// the own picture's hash in the settings and in a fresh presence.
TEST_F(VCards, OwnVCardOpensForEditingAndAnnouncesItsPicture) {
    const Photo photo = MakePhoto(pictures, 9);
    make();
    showForm();
    sent();
    EXPECT_TRUE(form->handleVCardCommand(MainForm::kOwnVCardCommand));
    EXPECT_TRUE(form->vCardPending());
    ASSERT_NE(TheWaitPopup(), nullptr);
    EXPECT_EQ(current(), TheWaitPopup());
    const std::string id = oneRequest("");
    answer(id, "", PhotoCard(photo));

    EXPECT_FALSE(form->vCardPending());
    ASSERT_NE(form->vCardForm(), nullptr);
    EXPECT_TRUE(form->vCardForm()->isEditMode());
    EXPECT_TRUE(form->vCardForm()->hasPhoto());
    EXPECT_EQ(form->vCardForm()->getBackTarget(), form.get());
    EXPECT_EQ(settings.avatarHash, photo.hash);
    EXPECT_EQ(settings.avatarHashDate, DateTime::Now().FormatDate());
    EXPECT_NE(sent().find("<photo>" + Utf8(photo.hash) + "</photo>"), std::string::npos);
}

// The edited own vCard goes out as built, and its picture's hash is announced;
// with the picture removed, the announced hash becomes empty.
TEST_F(VCards, PublishingSendsTheCardAndItsHash) {
    const Photo photo = MakePhoto(pictures, 10);
    make();
    showForm();
    sent();
    form->handleVCardCommand(MainForm::kOwnVCardCommand);
    answer(oneRequest(""), "", PhotoCard(photo) + "<NICKNAME>al</NICKNAME>");
    ASSERT_NE(form->vCardForm(), nullptr);

    settings.avatarHash = "0000000000000000000000000000000000000000";
    EXPECT_TRUE(form->handleVCardCommand(MainForm::kPublishVCardCommand));
    std::string out = sent();
    EXPECT_NE(out.find("<iq type='set'"), std::string::npos) << out;
    EXPECT_NE(out.find(Utf8(photo.base64).substr(0, 40)), std::string::npos) << out;
    EXPECT_EQ(settings.avatarHash, photo.hash);
    EXPECT_NE(out.find("<photo>" + Utf8(photo.hash) + "</photo>"), std::string::npos) << out;

    form->vCardForm()->onCommand(VCardForm::RemovePhoto);
    form->handleVCardCommand(MainForm::kPublishVCardCommand);
    EXPECT_EQ(settings.avatarHash, String());
    out = sent();
    EXPECT_EQ(out.find("<BINVAL>"), std::string::npos) << out;
}

// With pictures off the vCard asked for still opens, but no picture is
// stored and no setting changes.
TEST_F(VCards, PicturesOffStillShowTheRequestedCard) {
    const Photo photo = MakePhoto(pictures, 11);
    settings.avatarsEnable = false;
    settings.avatarHash = "1111111111111111111111111111111111111111";
    make();
    showForm();
    sent();
    form->handleVCardCommand(MainForm::kOwnVCardCommand);
    answer(oneRequest(""), "", PhotoCard(photo));
    EXPECT_NE(form->vCardForm(), nullptr);
    EXPECT_EQ(HasAvatarImage(photo.hash), 0);
    EXPECT_EQ(settings.avatarHash, String("1111111111111111111111111111111111111111"));
    EXPECT_EQ(sent().find("<presence"), std::string::npos);
}

// A contact's vCard from its information page; answers for anyone else, and
// answers after a cancel, open nothing; the own vCard counts as asked for.
TEST_F(VCards, ContactVCardOpensOnlyForWhatWasAsked) {
    const Photo photo = MakePhoto(pictures, 12);
    make();
    showForm();
    RosterItemInfo* bob = buddy("bob");
    const std::string bobKey = key_;
    buddy("carl");
    const std::string carlKey = key_;
    form->openContactInfo(bob);
    ASSERT_NE(form->contactInfoForm(), nullptr);
    EXPECT_EQ(current(), form->contactInfoForm());
    sent();

    form->handleVCardCommand(MainForm::kContactVCardCommand);
    const std::string id = oneRequest(bobKey);
    // Another contact's vCard (a picture fetch) is no answer to it.
    announce(photo.hash);
    answer(oneRequest(carlKey), carlKey, PhotoCard(photo));
    EXPECT_TRUE(form->vCardPending());
    EXPECT_EQ(form->vCardForm(), nullptr);

    answer(id, bobKey, "<FN>Bob</FN>");
    EXPECT_FALSE(form->vCardPending());
    ASSERT_NE(form->vCardForm(), nullptr);
    EXPECT_FALSE(form->vCardForm()->isEditMode());
    EXPECT_EQ(form->vCardForm()->getBackTarget(), form->contactInfoForm());

    // Asked again, then cancelled: the late answer opens nothing.
    form->openContactInfo(bob);
    form->handleVCardCommand(MainForm::kContactVCardCommand);
    const std::string late = oneRequest(bobKey);
    VCardForm* before = form->vCardForm();
    EXPECT_TRUE(form->handleVCardCommand(MainForm::kCancelVCardCommand));
    EXPECT_FALSE(form->vCardPending());
    EXPECT_EQ(current(), form.get());
    answer(late, bobKey, "<FN>Bob</FN>");
    EXPECT_EQ(form->vCardForm(), before);

    // The own vCard arriving while a contact's is awaited opens as the own.
    form->openContactInfo(bob);
    form->handleVCardCommand(MainForm::kContactVCardCommand);
    oneRequest(bobKey);
    form->requestOwnAvatar(String());
    answer(oneRequest(""), "", "<FN>Alice</FN>");
    EXPECT_FALSE(form->vCardPending());
    ASSERT_NE(form->vCardForm(), nullptr);
    EXPECT_TRUE(form->vCardForm()->isEditMode());
}

// A contact removed while its page is open: the vCard command does nothing.
TEST_F(VCards, VCardOfAContactGoneMeanwhileIsNotAsked) {
    make();
    RosterItemInfo* bob = buddy("bob");
    form->openContactInfo(bob);
    form->removeContactRecord(String::fromUtf8Bytes(key_));
    sent();
    EXPECT_TRUE(form->handleVCardCommand(MainForm::kContactVCardCommand));
    EXPECT_TRUE(vCardRequests().empty());
    EXPECT_FALSE(form->vCardPending());
}

// Errors show only for the vCard the user asked for. A contact without a
// vCard gets an empty card that says so; any other error is shown.
TEST_F(VCards, ErrorsShowOnlyForTheAskedVCard) {
    const Photo photo = MakePhoto(pictures, 13);
    make();
    showForm();
    RosterItemInfo* bob = buddy("bob");
    const std::string bobKey = key_;
    buddy("carl");
    sent();
    announce(photo.hash);
    fail(oneRequest(key_), key_);
    EXPECT_EQ(form->vCardErrorForm(), nullptr);
    // The failed fetch is over (the picture count goes down at once), and
    // that picture is not asked for again.
    EXPECT_EQ(form->duties().pendingAvatars().count(String::fromUtf8Bytes(key_)), 0u);
    announce(photo.hash);
    EXPECT_TRUE(vCardRequests().empty());

    form->openContactInfo(bob);
    form->handleVCardCommand(MainForm::kContactVCardCommand);
    fail(oneRequest(bobKey), bobKey);
    EXPECT_FALSE(form->vCardPending());
    EXPECT_EQ(form->vCardErrorForm(), nullptr);
    ASSERT_NE(form->vCardForm(), nullptr);
    EXPECT_EQ(current(), form->vCardForm());
    EXPECT_FALSE(form->vCardForm()->isEditMode());
    EXPECT_EQ(form->vCardForm()->note(), String("No vCard is published"));
    EXPECT_EQ(form->vCardForm()->getBackTarget(), form->contactInfoForm());

    form->openContactInfo(bob);
    form->handleVCardCommand(MainForm::kContactVCardCommand);
    fail(oneRequest(bobKey), bobKey, "service-unavailable");
    EXPECT_FALSE(form->vCardPending());
    ASSERT_NE(form->vCardErrorForm(), nullptr);
    EXPECT_GE(form->vCardErrorForm()->text().indexOf(GetLangString(620)), 0);
}

// An account without a vCard yet gets an empty one to fill in; any other
// error for the own vCard is shown.
TEST_F(VCards, OwnVCardNotFoundOpensAnEmptyOne) {
    make();
    showForm();
    sent();
    form->handleVCardCommand(MainForm::kOwnVCardCommand);
    fail(oneRequest(""), "");
    EXPECT_FALSE(form->vCardPending());
    ASSERT_NE(form->vCardForm(), nullptr);
    EXPECT_TRUE(form->vCardForm()->isEditMode());
    EXPECT_EQ(form->vCardErrorForm(), nullptr);

    form->handleVCardCommand(MainForm::kOwnVCardCommand);
    fail(oneRequest(""), "", "service-unavailable");
    EXPECT_FALSE(form->vCardPending());
    ASSERT_NE(form->vCardErrorForm(), nullptr);
    EXPECT_GE(form->vCardErrorForm()->text().indexOf(GetLangString(620)), 0);
}

// The stub stores pictures only as the settings and the room bookmarks allow.
TEST_F(VCards, StubStoresPicturesAsTheGateAllows) {
    RoomBookmark quiet;
    quiet.room = "quiet";
    quiet.host = "conference.localhost";
    quiet.showAvatars = false;
    RoomBookmark open = quiet;
    open.room = "open";
    open.showAvatars = true;
    settings.bookmarkedRooms["quiet@conference.localhost"] = quiet;
    settings.bookmarkedRooms["open@conference.localhost"] = open;
    make();
    const struct Case {
        const char* jid;
        int width;  // of a picture of the case's own
        bool stored;
    } cases[] = {
        {"bob@localhost", 16, true},
        {"Quiet@Conference.Localhost/someone", 17, false},
        {"open@conference.localhost/someone", 18, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jid);
        EXPECT_EQ(form->avatarsEnabled(c.jid), c.stored);
        // The answer to a request of that JID, through the stub.
        const Photo photo = MakePhoto(pictures, c.width);
        sent();
        form->client().RequestVCard(c.jid);
        answer(oneRequest(c.jid), c.jid, PhotoCard(photo));
        EXPECT_EQ(HasAvatarImage(photo.hash), c.stored ? 1 : 0);
    }
    // Switched off after the form was made: the next request takes it over.
    settings.avatarsEnable = false;
    form->requestOwnAvatar(String());
    EXPECT_FALSE(form->avatarsEnabled("bob@localhost"));
}

TEST_F(VCards, ScreensForNoContactDoNothing) {
    make();
    showForm();
    form->openContactInfo(nullptr);
    form->openSubscriptionQuestion(nullptr);
    EXPECT_EQ(form->contactInfoForm(), nullptr);
    EXPECT_EQ(form->subscriptionForm(), nullptr);
    EXPECT_EQ(current(), form.get());

    RosterItemInfo* bob = buddy("bob");
    form->openSubscriptionQuestion(bob);
    EXPECT_EQ(form->subscriptionContact(), bob);
    ASSERT_NE(form->subscriptionForm(), nullptr);
    EXPECT_EQ(form->subscriptionForm()->getBackTarget(), form.get());
    EXPECT_FALSE(form->handleVCardCommand(51065));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
