// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient foundation/TempFolder
// clang-format on
// vCards and avatars against real servers on loopback, with a slixmpp client
// as the contact: its published picture fetched because its presence
// announced it, and the own vCard edited on its screen, published, read by
// the contact and its picture's hash announced in the own presence.
#include <gtest/gtest.h>

#include "data/AvatarStore.h"
#include "foundation/Base64.h"
#include "foundation/DateTime.h"
#include "foundation/Digest.h"
#include "gui/EditField.h"
#include "gui/Image.h"
#include "gui/WaitPopup.h"
#include "screens/RosterListPanel.h"
#include "screens/RosterRow.h"
#include "screens/VCardForm.h"
#include "tests/app/MainFormOverXmpp_support.h"
#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class VCardsOverXmpp : public MainFormOverXmpp {
  protected:
    VCardsOverXmpp() {
        settings.avatarsEnable = true;
        settings.avatarHash = String();
        settings.avatarHashDate = String();
        settings.show_offline = false;
        SetAvatarSize(16);
    }
    ~VCardsOverXmpp() override { DeleteWaitPopup(); }

    // A PNG file of its own for each test and server (the picture store
    // lives as long as the program); its bytes' SHA-1.
    String writePhoto(const char* name) {
        static int width = 20;
        std::unique_ptr<Image> picture = Image::blankDib(++width, 9);
        EXPECT_EQ(Image::save(picture.get(), files.file(name), Image::FormatPng), 0);
        const std::string bytes = files.read(name);
        return Sha1Hex(String(bytes.data(), 0, static_cast<int>(bytes.size())));
    }
    String base64Of(const char* name) {
        const std::string bytes = files.read(name);
        return Base64EncodeText(String(bytes.data(), 0, static_cast<int>(bytes.size())));
    }

    TempFolder files;
};

TEST_P(VCardsOverXmpp, ContactsAnnouncedPictureIsFetchedAndShown) {
    auto bob = peer("bob");
    ASSERT_NO_FATAL_FAILURE(befriend(*bob, "bob@localhost"));
    const String hash = writePhoto("bob.png");
    const std::string stored =
        bob->Ask("publish", "set", "",
                 "<vCard xmlns='vcard-temp'><FN>Bob</FN><PHOTO><TYPE>image/png</TYPE><BINVAL>" +
                     base64Of("bob.png").toUtf8Bytes() + "</BINVAL></PHOTO></vCard>");
    ASSERT_NE(stored.find("result"), std::string::npos) << stored;
    MainForm* main = login();
    ASSERT_TRUE(
        until([&] { return recordHas("bob@localhost", [](auto& r) { return r.show > 0; }); }));
    EXPECT_EQ(HasAvatarImage(hash), 0);

    bob->Send("<presence><x xmlns='vcard-temp:x:update'><photo>" + hash.toUtf8Bytes() +
              "</photo></x></presence>");
    // The picture is stored as the answer is read; the contact gets its hash
    // when the main form takes the answer, a moment later.
    ASSERT_TRUE(until([&] { return HasAvatarImage(hash) != 0; }));
    EXPECT_TRUE(until([&] { return AvatarHashForJid("bob@localhost") == hash; }))
        << AvatarHashForJid("bob@localhost").toUtf8Bytes();
    RosterItemInfo* bobRecord = record("bob@localhost");
    EXPECT_TRUE(until([&] { return main->duties().pendingAvatars().empty(); }));
    EXPECT_EQ(IsBadAvatar("bob@localhost", hash), 0);
    // The contact's row, put in again, shows the picture.
    RosterListPanel* all = main->groupView(String());
    const int index = all->indexOf(bobRecord);
    ASSERT_GE(index, 0);
    auto* row = static_cast<RosterRow*>(all->get(index));
    ASSERT_NE(row->getAvatar(), nullptr);
    EXPECT_EQ(row->getAvatar(), AvatarImage(hash));
}

TEST_P(VCardsOverXmpp, OwnVCardEditedPublishedAndAnnounced) {
    auto bob = peer("bob");
    ASSERT_NO_FATAL_FAILURE(befriend(*bob, "bob@localhost"));
    MainForm* main = login();
    ASSERT_TRUE(
        until([&] { return recordHas("bob@localhost", [](auto& r) { return r.show > 0; }); }));
    main->show(&screens.ui.previous);

    main->handleVCardCommand(MainForm::kOwnVCardCommand);
    ASSERT_TRUE(until([&] { return main->vCardForm() != nullptr; }));
    VCardForm* card = main->vCardForm();
    ASSERT_TRUE(card->isEditMode());
    auto* name = static_cast<EditField*>(card->getContent(card->rowOf(1)));
    ASSERT_NE(name, nullptr);
    name->setText("Alice Example");
    const String hash = writePhoto("alice.png");
    ASSERT_EQ(card->loadPhoto(files.file("alice.png")), 0);

    size_t mark = bob->LineCount();
    main->handleVCardCommand(MainForm::kPublishVCardCommand);
    EXPECT_EQ(settings.avatarHash, hash);
    EXPECT_EQ(settings.avatarHashDate, DateTime::Now().FormatDate());
    EXPECT_FALSE(
        bob->WaitStanza(mark, {"<presence", "<photo>" + hash.toUtf8Bytes() + "</photo>"}).empty());

    const std::string answer =
        bob->Ask("read", "get", "alice@localhost", "<vCard xmlns='vcard-temp'/>");
    EXPECT_NE(answer.find("result"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Alice Example"), std::string::npos) << answer;
    EXPECT_NE(answer.find(base64Of("alice.png").toUtf8Bytes().substr(0, 60)), std::string::npos)
        << answer;
}

INSTANTIATE_TEST_SUITE_P(Servers, VCardsOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
