// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/VCardForm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "data/Settings.h"
#include "foundation/Base64.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/MenuPanel.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/OutsideWords_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Drives the contact card form through a fixture that builds it from card XML, shows it over the
// fixture's previous form and pumps the GUI. The tests then compare its rows, note, soft keys,
// photo and rebuilt XML. A non-zero publish command opens the form for editing and zero opens it
// for viewing, while the save command serves the photo key of the view. Commands the form sends
// collect in screens.owner, and take() hands them over and empties the list. One form member is
// reused, so each open() replaces the form of the case before.
constexpr int PublishCommand = 51144;
constexpr int SaveCommand = 51246;

std::string PngBytes() {
    return ReadFile(ZEL_SOURCE_DIR "/assets/images/zelvo.png");
}

// The length is passed explicitly because PNG data contains zero bytes, at which a plain C string
// would end. TYPE says image/png whatever the bytes are, and stands before BINVAL, the reverse of
// what buildVCard() writes.
String PhotoElement(const std::string& bytes) {
    return String("<PHOTO><TYPE>image/png</TYPE><BINVAL>") +
           Base64EncodeText(String(bytes.data(), 0, static_cast<int>(bytes.size()))) +
           "</BINVAL></PHOTO>";
}

class VCard : public testing::Test {
  protected:
    // The shown form has to stop being the manager's current one before it is freed, so the switch
    // to the previous form is requested and pumped first and the reset comes last.
    ~VCard() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        form.reset();
    }
    VCardForm* open(const String& xml, bool edit, int save = SaveCommand) {
        // The old form goes before its text is overwritten. The XML is kept in a member because
        // the view is initialised with a raw pointer into it, which a local string would not keep
        // valid after open() returns.
        form.reset();
        text = xml;
        XmlView card;
        card.Init(text.units().c_str(), 0, text.length());
        form =
            std::make_unique<VCardForm>(screens.ui.gui.forms.get(), &screens.owner,
                                        edit ? PublishCommand : 0, "ann@example.org", card, save);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }
    // Row 0 is the note and pictureIndex() is the row after the last value, so a card with a name
    // and a mail address has a picture index of 3 and gives rows 1 and 2. The cast to Label holds
    // in view mode; in edit mode the rows are edit fields.
    std::vector<String> viewRows() {
        std::vector<String> out;
        for (int i = 1; i < form->pictureIndex(); ++i) {
            out.push_back(static_cast<Label*>(form->getContent(i))->getText());
        }
        return out;
    }

    // Members are destroyed in reverse order, so the form would go before the text and the screens
    // it was built on.
    ScreenFixture screens;
    String text;
    std::unique_ptr<VCardForm> form;
};

TEST_F(VCard, ViewModeShowsFilledFieldsInRowOrder) {
    struct Case {
        const char* what;
        const char* card;
        // The rows follow the form's order, not the card's: the first case has EMAIL before FN,
        // yet the name comes first. A field that is empty or holds child elements gives no row, as
        // NICKNAME and BDAY show.
        std::vector<const char*> rows;
    } cases[] = {
        {"only name and mail",
         "<vCard xmlns='vcard-temp'><EMAIL><USERID>ann@example.org</USERID></EMAIL>"
         "<FN>Ann Smith</FN></vCard>",
         {"Full name: Ann Smith", "E-mail: ann@example.org"}},
        {"two phones: the first",
         "<vCard xmlns='vcard-temp'><TEL><HOME/><NUMBER>111</NUMBER></TEL>"
         "<TEL><WORK/><NUMBER>222</NUMBER></TEL></vCard>",
         {"Phone: 111"}},
        {"street before locality; children instead of text left out",
         "<vCard xmlns='vcard-temp'><ADR><LOCALITY>Town</LOCALITY><STREET>Main 1</STREET></ADR>"
         "<NICKNAME><b>x</b></NICKNAME><BDAY></BDAY><DESC>a &lt; b</DESC></vCard>",
         {"Street: Main 1", "City: Town", "About: a < b"}},
        {"prefixed",
         "<v:vCard xmlns:v='vcard-temp'><v:FN>Ann</v:FN><v:ADR><v:LOCALITY>Town</v:LOCALITY>"
         "</v:ADR></v:vCard>",
         {"Full name: Ann", "City: Town"}},
        {"fields of another namespace left out",
         "<vCard xmlns='vcard-temp'><FN xmlns='urn:evil'>Eve</FN><ADR xmlns='urn:evil'>"
         "<LOCALITY>Nowhere</LOCALITY></ADR><ADR><LOCALITY xmlns='urn:evil'>Elsewhere</LOCALITY>"
         "<STREET>Main 1</STREET></ADR></vCard>",
         {"Street: Main 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.card, false);
        std::vector<String> expected;
        for (const char* row : c.rows) {
            expected.push_back(String(row));
        }
        EXPECT_EQ(viewRows(), expected);
        // Field 1 is the full name. It reads as empty here even when a row shows one, since a
        // viewed card has no field to type in.
        EXPECT_EQ(form->fieldText(1), String());
        EXPECT_FALSE(form->hasPhoto());
        EXPECT_EQ(screens.ui.label(0), u" ");  // no photo: no save key
    }
}

// A contact's card with nothing in it says that none is published; a card
// with anything in it, and the own card being edited, say nothing.
TEST_F(VCard, EmptyViewSaysNoneIsPublished) {
    // The first and last cases hold the same empty card, so the edit flag alone accounts for their
    // different notes.
    const struct {
        const char* card;
        bool edit;
        const char* note;
    } cases[] = {
        {"<vCard xmlns='vcard-temp'/>", false, "No vCard is published"},
        {"<vCard xmlns='vcard-temp'><FN>Ann</FN></vCard>", false, ""},
        {"<vCard xmlns='vcard-temp'/>", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        open(c.card, c.edit);
        EXPECT_EQ(form->note(), String(c.note));
    }
}

TEST_F(VCard, PhotoFromTheCard) {
    std::string png = PngBytes();
    open(String("<vCard xmlns='vcard-temp'><FN>Ann Smith</FN><TITLE>Pilot</TITLE>") +
             PhotoElement(png) + "</vCard>",
         false);
    ASSERT_TRUE(form->hasPhoto());
    // The width and the size text belong to zelvo.png, so replacing that picture means new numbers
    // here.
    EXPECT_EQ(form->photoImage()->width(), 192);
    EXPECT_EQ(form->sizeText(), String("9.3 KB"));
    EXPECT_EQ(screens.ui.label(0), u"Save photo");
    EXPECT_TRUE(screens.ui.matchesReference("vcard-view"));
    // The key saves nothing itself. It sends the owner the save command that was given to the
    // constructor, and the owner is expected to act on it.
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{SaveCommand});
    // No save command from the owner: no key. Bytes that are no picture: no photo.
    open(String("<vCard xmlns='vcard-temp'>") + PhotoElement(png) + "</vCard>", false, 0);
    EXPECT_EQ(screens.ui.label(0), u" ");
    // PhotoElement() still declares image/png, so the refusal comes from the bytes and not from
    // the TYPE.
    open(
        String("<vCard xmlns='vcard-temp'>") + PhotoElement("GIF89a and then nothing") + "</vCard>",
        false);
    EXPECT_FALSE(form->hasPhoto());
    EXPECT_EQ(screens.ui.label(0), u" ");
}

// The photo is the card's own PHOTO however prefixed; one of another
// namespace, or a BINVAL of another namespace, is none.
TEST_F(VCard, PhotoIsReadByItsNamespace) {
    const std::string png = PngBytes();
    const String data = Base64EncodeText(String(png.data(), 0, static_cast<int>(png.size())));
    const struct {
        const char* what;
        String card;
        bool photo;
    } cases[] = {
        {"prefixed",
         "<v:vCard xmlns:v='vcard-temp'><v:PHOTO><v:BINVAL>" + data + "</v:BINVAL></v:PHOTO>" +
             "</v:vCard>",
         true},
        {"a PHOTO of another namespace",
         "<vCard xmlns='vcard-temp'><PHOTO xmlns='urn:evil'><BINVAL>" + data +
             "</BINVAL></PHOTO></vCard>",
         false},
        {"a BINVAL of another namespace",
         "<vCard xmlns='vcard-temp'><PHOTO><e:BINVAL xmlns:e='urn:evil'>" + data +
             "</e:BINVAL></PHOTO></vCard>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XmlView card;
        card.Init(c.card.units().c_str(), 0, c.card.length());
        // ReadVCard() is called without a form, so the raw photo bytes can be compared. A rejected
        // photo shows as an empty byte list, not as an error.
        const VCardValues values = ReadVCard(card);
        EXPECT_EQ(std::string(values.photo.begin(), values.photo.end()), c.photo ? png : "");
    }
}

TEST_F(VCard, EditModeBuildsTheCardExactly) {
    open("<vCard xmlns='vcard-temp'/>", true);
    // An edited card has a row for each of the 17 fields even when the card is empty, unlike the
    // view, which leaves empty ones out. Field numbers start at 1.
    for (int field = 1; field <= 17; ++field) {
        ASSERT_GE(form->rowOf(field), 0) << field;
    }
    auto* desc = static_cast<EditField*>(form->getContent(form->rowOf(17)));
    EXPECT_EQ(desc->lines(), 3);
    EXPECT_EQ(static_cast<EditField*>(form->getContent(form->rowOf(1)))->lines(), 1);
    EXPECT_TRUE(screens.ui.matchesReference("vcard-edit"));
    // Empty fields are written as empty elements, and no PHOTO appears without a photo. The field
    // numbers follow this order of leaf elements: FN is 1, LOCALITY 4, ROLE 13, NUMBER 14 and DESC
    // 17.
    EXPECT_EQ(form->buildVCard(),
              String("<vCard xmlns='vcard-temp'><FN></FN><NICKNAME></NICKNAME><BDAY></BDAY>"
                     "<ADR><LOCALITY></LOCALITY><STREET></STREET><EXTADD></EXTADD>"
                     "<REGION></REGION><PCODE></PCODE><CTRY></CTRY></ADR>"
                     "<ORG><ORGNAME></ORGNAME><ORGUNIT></ORGUNIT></ORG><TITLE></TITLE>"
                     "<ROLE></ROLE><TEL><NUMBER></NUMBER></TEL><EMAIL><USERID></USERID></EMAIL>"
                     "<URL></URL><DESC></DESC></vCard>"));
    // Typed values, escaped; the photo last with its type after the bytes.
    std::string png = PngBytes();
    open(String("<vCard xmlns='vcard-temp'><FN>Ann</FN><ADR><CTRY>NL</CTRY></ADR>") +
             PhotoElement(png) + "</vCard>",
         true);
    // Field 13 is ROLE. The text is set unescaped, and the escaping must appear in the built XML
    // alone.
    static_cast<EditField*>(form->getContent(form->rowOf(13)))->setText("R&D <lead>");
    String built = form->buildVCard();
    EXPECT_TRUE(built.startsWith("<vCard xmlns='vcard-temp'><FN>Ann</FN>"));
    EXPECT_GE(built.indexOf("<CTRY>NL</CTRY></ADR>"), 0);
    EXPECT_GE(built.indexOf("<ROLE>R&amp;D &lt;lead&gt;</ROLE>"), 0);
    EXPECT_TRUE(built.endsWith("</BINVAL><TYPE>image/png</TYPE></PHOTO></vCard>"));
    // Read back, the card gives the same values and bytes.
    XmlView again;
    again.Init(built.units().c_str(), 0, built.length());
    // The round trip would expose double escaping or lost bytes. The fields array uses the same
    // numbers as rowOf(), so ROLE is again at 13.
    VCardValues values = ReadVCard(again);
    EXPECT_EQ(values.fields[13], String("R&D <lead>"));
    EXPECT_EQ(std::string(values.photo.begin(), values.photo.end()), png);
}

TEST_F(VCard, SavedPhotoGetsItsExtension) {
    std::string png = PngBytes();
    open(String("<vCard xmlns='vcard-temp'>") + PhotoElement(png) + "</vCard>", false);
    ScratchFolder out;
    struct Case {
        const char* given;
        // The extension is compared with its case: bob.png is kept, while carol.PNG does not count
        // as having one and becomes carol.PNG.png.
        const char* written;
    } cases[] = {{"ann", "ann.png"}, {"bob.png", "bob.png"}, {"carol.PNG", "carol.PNG.png"}};
    for (const Case& c : cases) {
        form->savePhoto(out.folder() + c.given);
        EXPECT_EQ(ReadFile(out.file(c.written)), png) << c.given;
    }
    // With the photo freed, saving must write nothing. The check looks for none.png because that
    // is the name a save would have used, and FileSize() gives -1 for a file that does not exist.
    form->freePhoto();
    form->savePhoto(out.folder() + "none");
    EXPECT_EQ(FileSize(out.folder() + "none.png"), -1);
}

TEST_F(VCard, ChoosingAPhoto) {
    std::filesystem::create_directories(ImageCacheFolder().toUtf8Bytes());
    ScratchFolder pictures;
    std::string png = PngBytes();
    // The same picture padded after its end to the sizes around the limit.
    WriteFile(pictures.file("exact.png"), png + std::string(40960 - png.size(), '\0'));
    // One byte more than the 40960 that is still taken as it is. PNG data ends at its own end
    // chunk, so the zeros change the file size but not the picture. The subtraction needs a
    // picture smaller than the limit, as an unsigned result would wrap.
    WriteFile(pictures.file("over.png"), png + std::string(40961 - png.size(), '\0'));
    WriteFile(pictures.file("text.png"), "no picture");
    WriteFile(pictures.file("empty.png"), "");
    struct Case {
        const char* file;
        // At the limit the picture keeps its width of 192; one byte over, it is scaled down to 96
        // instead of being refused.
        int width;  // 0: refused
    } cases[] = {{"exact.png", 192}, {"over.png", 96}, {"text.png", 0}, {"empty.png", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // This must be set before the command, because the file browser starts in this folder.
        settings.defaultDir = pictures.folder();
        open("<vCard xmlns='vcard-temp'/>", true);
        form->onCommand(VCardForm::ChoosePhoto);
        FileBrowserForm* browser = form->browser();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->currentFolder(), pictures.folder());
        browser->selectContent(browser->indexOfLabel(c.file));
        screens.ui.key(KeyCode::Fire);
        // The browser closes itself after a choice, even when the file turns out to be unusable.
        EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
        if (c.width == 0) {
            EXPECT_FALSE(form->hasPhoto());
            EXPECT_EQ(form->note(), String("The picture cannot be used"));
            // A refusal moves the selection to row 0, where the note gives the reason; a success
            // moves it to the picture row.
            EXPECT_EQ(form->selectedIndex(), 0);
        } else {
            ASSERT_TRUE(form->hasPhoto());
            EXPECT_EQ(form->photoImage()->width(), c.width);
            if (c.width == 96) {
                EXPECT_EQ(form->photoImage()->height(), 96);
            }
            EXPECT_EQ(form->selectedIndex(), form->pictureIndex());
        }
    }
}

TEST_F(VCard, MenuOffersRemovalOnlyWithAPhoto) {
    open("<vCard xmlns='vcard-temp'/>", true);
    screens.ui.key(KeyCode::SoftLeft);
    // Without a photo the menu has two entries; a photo adds the one for removal.
    EXPECT_EQ(form->getMenu()->count(), 2);
    screens.ui.key(KeyCode::SoftRight);
    open(String("<vCard xmlns='vcard-temp'>") + PhotoElement(PngBytes()) + "</vCard>", true);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(form->getMenu()->count(), 3);
    form->onCommand(VCardForm::RemovePhoto);
    EXPECT_FALSE(form->hasPhoto());
    EXPECT_EQ(form->photoImage(), nullptr);
    // Publish is the form's own command. The owner receives the code given to the constructor
    // instead, and then asks buildVCard() for the card.
    form->onCommand(VCardForm::Publish);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{PublishCommand});
    EXPECT_EQ(form->buildVCard().indexOf("PHOTO"), -1);
}

}  // namespace

namespace {

// Someone else's card: what its fields hold stays on its rows, in its order,
// inside its box, a plain field and a nested one as the description.
TEST_F(VCard, OutsideWordsStayInsideTheirRows) {
    for (const HostileWords& words : AllHostileWords()) {
        SCOPED_TRACE(words.what);
        const std::string card = "<vCard xmlns='vcard-temp'><FN>" + words.xml +
                                 "</FN><ORG><ORGNAME>" + words.xml + "</ORGNAME></ORG><DESC>" +
                                 words.xml + "</DESC></vCard>";
        open(String::fromUtf8Bytes(card), false);
        // The note and three values make 4. Words that broke out of their field and added or
        // removed a row would change this number, so the check stops before the loop.
        ASSERT_EQ(form->pictureIndex(), 4);
        for (int i = 1; i < form->pictureIndex(); ++i) {
            ExpectInsideItsBox(static_cast<Label*>(form->getContent(i)));
        }
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
