#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormDriver_support.h"
#include "Reference_support.h"
#include "WidgetFixture_support.h"
#include "gui/Button.h"
#include "gui/ChatPanel.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/GuiSettings.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/MenuPanel.h"
#include "gui/MultiChoiceList.h"
#include "gui/NativeEdit.h"
#include "gui/RichLabel.h"
#include "gui/SelectForm.h"
#include "gui/TabStrip.h"
#include "gui/TextBox.h"
#include "gui/WaitPopup.h"

namespace {
namespace ZEL_TEST_FILE {

// The screens people look at most, each compared with its reference picture
// at the handheld's two screen sizes. Every text, time and picture is fixed
// here: nothing comes from the clock, the user or chance.

namespace {

// Presence tiles of ordinary contacts and the badges beside them, as the
// image table numbers the single-line status icons.
constexpr int Available = 133;
constexpr int Away = 129;
constexpr int FreeForChat = 130;
constexpr int Busy = 131;
constexpr int Offline = 132;
constexpr int LongAway = 134;
constexpr int Conference = 171;
constexpr int UnreadMessage = 161;
constexpr int SubscriptionRequest = 162;
constexpr int OwnAvailable = 1;

constexpr uint32_t NameColour = 0xAA0000;
constexpr uint32_t OwnColour = 0x0000AA;
constexpr uint32_t TimeColour = 0x888888;

String Utf8(const char* text) {
    return String::fromUtf8Bytes(text);
}

String Thumbs(int count) {
    String text;
    for (int i = 0; i < count; ++i) {
        text += Utf8("\U0001F44D");
    }
    return text;
}

std::string SizeName(const testing::TestParamInfo<WindowSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class ReferenceScreens : public testing::TestWithParam<WindowSize> {
  protected:
    ReferenceScreens() : ui(GetParam()) { TheGuiSettings().smileys = &ReferenceSmileys(); }
    ~ReferenceScreens() override {
        if (form) {
            form->showMenu(false, 0, 0);  // an open menu holds the whole toolkit modal
        }
        DeleteWaitPopup();
        ui.gui.forms->setNext(&ui.previous);
        ui.gui.pump();
        TheGuiSettings() = GuiSettings();
    }

    // The form under test, of the usual look: a title, Menu and Back, content
    // owned by it.
    Form* makeForm(const String& title, Image* icon = nullptr) {
        form = std::make_unique<Form>(ui.gui.forms.get());
        form->setCommandListener(&owner);
        form->setTitle(title, icon);
        form->setSoftKey(MenuCommand, "Menu", SoftKeyKind::Command);
        form->setSoftKey(ToolkitCommand::GoBack, "Back", SoftKeyKind::Cancel);
        form->getContentPanel()->setOwnsChildren(true);
        return form.get();
    }
    // An edit field added to the form's content.
    EditField* addField(const String& caption, const String& text, int mode = InputMode::Any,
                        int lines = 1) {
        auto* field = new EditField();
        field->init(form.get(), caption, text, mode, lines);
        form->addContent(field);
        return field;
    }
    // Shows the form with the given content row selected.
    void showForm(int selected) {
        form->show(&ui.previous);
        form->selectContent(selected);
        ui.gui.pump();
    }

    // A conversation filling the window, its input line shown.
    void showChat(const std::vector<std::pair<bool, String>>& messages) {
        host.width = ScreenWidth();
        host.height = ScreenHeight();
        host.touch = true;
        chat.init(&host, ScreenWidth(), ScreenHeight(), true, 0, 0, 0);
        Font bold(0, Font::StyleBold, Font::SizeSmall);
        Font small(0, Font::StylePlain, Font::SizeSmall);
        int minute = 0;
        for (const auto& [mine, body] : messages) {
            String time = String("10:") + (minute < 10 ? "0" : "") + minute;
            chat.addMessage(mine ? "me" : "alice", ":", mine ? OwnColour : NameColour, bold, time,
                            TimeColour, small, body, 0, small, true, true);
            minute += 2;
        }
        chat.showInput(true);
        chatScreen.chat = &chat;
        ui.gui.forms->setNext(&chatScreen);
        ui.gui.pump();
    }

    static constexpr int MenuCommand = 9001;

    FormDriver ui;
    CommandLog owner;
    FakeHost host;
    ChatPanel chat;
    ChatScreen chatScreen;
    std::unique_ptr<Form> form;  // gone before the form manager
};

TEST_P(ReferenceScreens, ContactListWithIconsAndPresence) {
    makeForm("alice@example.org", GetImage(OwnAvailable));
    TabStrip* groups = form->getHeader();
    groups->addTab("All", nullptr, nullptr, 2, false);
    groups->addTab("Friends", nullptr, nullptr, 2, false);
    groups->addTab("Work", nullptr, nullptr, 2, false);
    form->setHeaderVisible(true);
    struct Row {
        const char* name;
        const char* status;
        int presence;
        int badge;
    };
    const Row rows[] = {
        {"Bob Stone", "At the office until six", Available, 0},
        {"Carol", "", FreeForChat, UnreadMessage},
        {"Dave Miller", "Back in ten minutes", Away, 0},
        {"Erin", "In a meeting", Busy, 0},
        {"Frank", "On holiday", LongAway, 0},
        {"Grace Hopper", "", Offline, SubscriptionRequest},
        {"Team room", "team@conference.example.org", Conference, 0},
    };
    Font bold(0, Font::StyleBold, Font::SizeMedium);
    Font small(0, Font::StylePlain, Font::SizeSmall);
    for (const Row& row : rows) {
        std::vector<TextRun> runs{TextRun(row.name, bold, 0xFFFFFF, 0x000000)};
        if (row.status[0] != '\0') {
            runs.emplace_back(String("\n") + row.status, small, 0xFFFFFF, 0x606060);
        }
        auto* label = new Label();
        label->init(form.get(), TextLayout(runs), GetImage(row.presence), true,
                    row.badge != 0 ? GetImage(row.badge) : nullptr, false);
        form->addContent(label);
    }
    showForm(1);
    for (const Row& row : rows) {
        ASSERT_NE(GetImage(row.presence), nullptr)
            << row.name << ": the presence icon is delivered";
    }
    EXPECT_TRUE(ui.matchesReference("contact-list"));
}

TEST_P(ReferenceScreens, MenuWithSubmenu) {
    makeForm("Contacts");
    for (const char* name : {"Bob Stone", "Carol", "Dave Miller"}) {
        auto* label = new Label();
        label->init(form.get(), TextLayout(name, Font(), 0x000000), GetImage(Available), false,
                    nullptr, false);
        form->addContent(label);
    }
    MenuPanel* menu = form->getMenu();
    AddButton(menu, 1, "Open chat", false, '1', false, nullptr);
    AddButton(menu, 2, "Status", true, '2', false, nullptr);
    AddButton(menu, 3, "Add contact", false, '3', true, nullptr);
    AddButton(menu, 4, "Settings", false, '4', false, nullptr);
    AddButton(menu, 5, "Exit", false, '5', false, nullptr);
    MenuPanel* submenu = form->getSubmenu();
    AddButton(submenu, 11, "Available", false, '1', false, GetImage(Available));
    AddButton(submenu, 12, "Away", false, '2', false, GetImage(Away));
    AddButton(submenu, 13, "Busy", false, '3', false, GetImage(Busy));
    AddButton(submenu, 14, "Offline", false, '4', false, GetImage(Offline));
    showForm(0);
    form->showMenu(true, 0, 0);
    ui.key(KeyCode::Down);
    form->showSubmenu(true);
    ASSERT_TRUE(form->isSubmenuOpen());
    EXPECT_TRUE(ui.matchesReference("menu-submenu"));
}

TEST_P(ReferenceScreens, ChatWithEmoji) {
    showChat({
        {false, Utf8("Ride to the lake? \U0001F6B2\U0001F6B2")},
        // Long enough to wrap at both sizes: a wrap must never split an emoji.
        {true, Thumbs(40)},
        // A skin tone, a joined family, a flag and a letter with a combining accent.
        {false, Utf8("\U0001F44D\U0001F3FD family \U0001F468\u200D\U0001F469\u200D\U0001F467 "
                     "\U0001F1F3\U0001F1F1 cafe\u0301 \u00E5ngstr\u00F6m")},
    });
    EXPECT_TRUE(ui.matchesReference("chat-emoji"));
}

TEST_P(ReferenceScreens, RightToLeftLines) {
    showChat({
        // "How are you?" in Hebrew: the question mark ends the sentence at its left.
        {false, Utf8("\u05DE\u05D4 \u05E9\u05DC\u05D5\u05DE\u05DA?")},
        // Hebrew, then Latin and digits.
        {true, Utf8("\u05E9\u05DC\u05D5\u05DD friends, 3 days left!")},
        // Arabic with its own comma and question mark.
        {false, Utf8("\u0645\u0631\u062D\u0628\u0627\u060C \u0643\u064A\u0641 "
                     "\u062D\u0627\u0644\u0643\u061F")},
        // A Latin sentence holding a Hebrew phrase and a time.
        {true, Utf8("Meet at \u05D4\u05E7\u05E4\u05D4 at 12:30 (tomorrow).")},
    });
    EXPECT_TRUE(ui.matchesReference("right-to-left"));
}

TEST_P(ReferenceScreens, LinkAndSmiley) {
    showChat({
        {false, Utf8("The notes are at www.example.org/notes :) see you")},
        // Codes the stand-in set does not know: pictures only with the real set.
        {true, Utf8("Thanks ;-) got them (y)")},
    });
    EXPECT_TRUE(ui.matchesReference("link-smiley"));
}

TEST_P(ReferenceScreens, FocusedEditWithDescenders) {
    makeForm("New message");
    addField("To", "gary.young@example.org");
    EditField* text = addField("Message", "On my way, quickly: jpg");
    addField("Subject", "Typography");
    showForm(1);
    ui.key(KeyCode::Down);
    ui.key(KeyCode::Up);
    ASSERT_EQ(ActiveNativeEdit(), text) << "the focused field shows its edit";
    EXPECT_TRUE(ui.matchesReference("focused-edit"));
}

// Every field kind of a data form, built from the widgets a data form uses:
// instructions, one-line text, password, address, several lines, a check
// box, a single and a multiple choice, an address list with its custom entry
// and a hidden field (an empty box that takes no room).
TEST_P(ReferenceScreens, DataFormWithEveryFieldKind) {
    makeForm("Register");
    auto* fixed = new RichLabel();
    fixed->init(form.get(),
                TextLayout("Choose a name and a password; the server keeps them.",
                           Font(0, Font::StylePlain, Font::SizeSmall), 0x000000),
                true, 0, false);
    form->addContent(fixed);
    addField("Nickname", "Alice");
    addField("Password", "hunter2", InputMode::Password);
    addField("Your address", "alice@example.org");
    addField("About you", "Likes long walks\nand short messages", InputMode::Any, 3)
        ->setNote("Shown to everyone");
    auto* check = new CheckItem();
    check->init(form.get(), "Remember me", true);
    form->addContent(check);
    auto* choice = new ChoiceList();
    choice->init(form.get(), "Language");
    choice->addItem("en", "English", nullptr);
    choice->addItem("de", "Deutsch", nullptr);
    choice->select("en");
    form->addContent(choice);
    auto* topics = new MultiChoiceList();
    topics->init(form.get(), "Topics");
    topics->insertOption(0, "news", "News", true);
    topics->insertOption(1, "sport", "Sport", false);
    topics->insertOption(2, "music", "Music", true);
    topics->updateSummary();
    form->addContent(topics);
    auto* friends = new MultiChoiceList();
    friends->init(form.get(), "Invite");
    friends->insertOption(0, "bob@example.org", "bob@example.org", true);
    friends->insertOption(1, "carol@example.org", "carol@example.org", false);
    friends->insertItem(2, ">...", "Add JID ...");
    friends->updateSummary();
    form->addContent(friends);
    auto* hidden = new TextBox();
    hidden->initWithHostFont(form.get(), "", Label::AlignLeft, true);
    form->addContent(hidden);
    showForm(1);
    EXPECT_TRUE(ui.matchesReference("data-form"));
    // The last fields, scrolled into view.
    form->selectContent(form->contentCount() - 2);
    ui.gui.pump();
    EXPECT_TRUE(ui.matchesReference("data-form-end"));
}

TEST_P(ReferenceScreens, ChoicePopup) {
    makeForm("Account");
    auto* single = new ChoiceList();
    single->init(form.get(), "Connection");
    single->addItem("tcp", "Plain TCP", nullptr);
    single->addItem("ssl", "Old SSL", nullptr);
    single->addItem("http", "HTTP binding", nullptr);
    single->addItem("...");
    single->select("ssl");
    form->addContent(single);
    showForm(0);
    ui.key(KeyCode::Fire);
    ASSERT_NE(OpenChoicePopup(), nullptr);
    ASSERT_EQ(ui.gui.forms->current(), OpenChoicePopup());
    EXPECT_TRUE(ui.matchesReference("choice-popup"));
    ui.key(KeyCode::SoftRight);
}

TEST_P(ReferenceScreens, MultipleChoicePopup) {
    makeForm("Account");
    auto* multi = new MultiChoiceList();
    multi->init(form.get(), "Features");
    multi->insertOption(0, "a", "Archive", true);
    multi->insertOption(1, "b", "Bookmarks", false);
    multi->insertOption(2, "c", "Carbons", true);
    multi->insertOption(3, "d", "Delivery receipts", false);
    multi->updateSummary();
    form->addContent(multi);
    showForm(0);
    ui.key(KeyCode::Fire);
    SelectForm* popup = OpenChoicePopup();
    ASSERT_NE(popup, nullptr);
    ui.key(KeyCode::Down);  // the first entry: nothing is selected when the pop-up opens
    ui.key(KeyCode::Down);
    EXPECT_EQ(popup->selectedIndex(), 1) << "an unchecked entry selected";
    EXPECT_TRUE(ui.matchesReference("multi-choice-popup"));
    ui.key(KeyCode::SoftRight);
}

TEST_P(ReferenceScreens, WaitPopup) {
    ShowWaitPopup(ui.gui.forms.get(), &owner, "Connecting", "Logging in as alice@example.org", 1,
                  0);
    ui.gui.pump();
    ui.gui.advance(WaitPopup::FramePeriodMs);
    ASSERT_NE(TheWaitPopup(), nullptr);
    EXPECT_TRUE(ui.matchesReference("wait-popup"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReferenceScreens,
                         testing::Values(WindowSize{240, 320}, WindowSize{480, 640}), SizeName);

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
