// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/XDataForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/ListPanel.h"
#include "gui/MultiChoiceList.h"
#include "gui/RichLabel.h"
#include "screens/XDataField.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/FormXml_support.h"
#include "tests/screens/OutsideWords_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Builds data forms from XML, shows them and compares their widgets, colours, links and soft keys,
// and above all the XML they answer with. Most tests pass bare fields to openFields(), which wraps
// them in the form element below, and expect answer() to give the submit element around the fields
// written. Older registration queries without a data form go through the same class but answer
// with bare elements. Web pages the form opens are caught by the fixture's opened member, and
// commands for the owner by screens.owner; both are emptied by take().
const std::string Open = "<x xmlns='jabber:x:data' type='form'>";
const std::string Submit = "<x xmlns='jabber:x:data' type='submit'>";

// The link recorder is declared first and the form last, so the form is destroyed while the
// recorder and the screens still exist.
class DataForm : public testing::Test {
  protected:
    ~DataForm() override {
        // The form is destroyed after this body as the last member, so it must no longer be the
        // manager's current form by then.
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    XDataForm* open(const std::string& xml, int jumpCommand = 0) {
        // The parsed XML is local and goes when open() returns. Whatever the form needs later,
        // such as the values for its answer, cannot depend on this view.
        XmlText element(xml.c_str());
        form.reset();
        form = std::make_unique<XDataForm>(screens.ui.gui.forms.get(), String("Form"),
                                           String("service.example"), element.view, &screens.owner,
                                           jumpCommand);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }
    // Wraps the fields as a form without a title, so the title given to the constructor stays in
    // use.
    XDataForm* openFields(const std::string& fields) { return open(Open + fields + "</x>"); }
    std::string answer() { return form->submitXml().toUtf8Bytes(); }
    RichLabel* label(int index) {
        Widget* item = form->getContent(index);
        EXPECT_TRUE(item != nullptr && item->isKindOf(WidgetType::RichLabel));
        return static_cast<RichLabel*>(item);
    }

    OpenedLinks opened;
    ScreenFixture screens;
    std::unique_ptr<XDataForm> form;
};

TEST_F(DataForm, EachFieldKindAndItsAnswer) {
    struct Case {
        const char* what;
        const char* field;
        // The widget the field must become. A hidden field also takes one, a text box, so each
        // case yields one row.
        int widget;
        // The field as it stands in the answer, without type or label. It is empty for a field
        // without var, which has no name to answer under and is left out.
        const char* written;
    };
    // Values are normalised on the way through. A boolean is 1 for true or 1 and 0 for anything
    // else, including no value. A multiple list drops values that are not among its options and
    // answers in value order, so z, a and q checked against z, a and m give a, z. A single list
    // with no matching option answers with an empty value. Types are matched with their case, so
    // Boolean falls back to a text field.
    const Case cases[] = {
        {"boolean true", "<field type='boolean' var='b'><value>true</value></field>",
         WidgetType::CheckItem, "<field var='b'><value>1</value></field>"},
        {"boolean 1", "<field type='boolean' var='b'><value>1</value></field>",
         WidgetType::CheckItem, "<field var='b'><value>1</value></field>"},
        {"boolean other", "<field type='boolean' var='b'><value>yes</value></field>",
         WidgetType::CheckItem, "<field var='b'><value>0</value></field>"},
        {"boolean none", "<field type='boolean' var='b'/>", WidgetType::CheckItem,
         "<field var='b'><value>0</value></field>"},
        {"fixed with var", "<field type='fixed' var='f'><value>Read me</value></field>",
         WidgetType::RichLabel, "<field var='f'></field>"},
        {"hidden", "<field type='hidden' var='FORM_TYPE'><value>a &amp; b</value></field>",
         WidgetType::TextBox, "<field var='FORM_TYPE'><value>a &amp; b</value></field>"},
        {"jid-multi",
         "<field type='jid-multi' var='j'><option><value>b@x</value></option>"
         "<option label='A'><value>a@x</value></option><value>b@x</value></field>",
         WidgetType::MultiChoiceList, "<field var='j'><value>b@x</value></field>"},
        {"jid-single", "<field type='jid-single' var='j'><value>who@x</value></field>",
         WidgetType::EditField, "<field var='j'><value>who@x</value></field>"},
        {"list-multi in value order",
         "<field type='list-multi' var='l'><option><value>z</value></option>"
         "<option><value>a</value></option><option><value>m</value></option>"
         "<value>z</value><value>a</value><value>q</value></field>",
         WidgetType::MultiChoiceList, "<field var='l'><value>a</value><value>z</value></field>"},
        {"list-multi none checked",
         "<field type='list-multi' var='l'><option><value>a</value></option></field>",
         WidgetType::MultiChoiceList, "<field var='l'></field>"},
        {"list-single",
         "<field type='list-single' var='s'><option label='One'><value>1</value></option>"
         "<option label='Two'><value>2</value></option><value>2</value></field>",
         WidgetType::ChoiceList, "<field var='s'><value>2</value></field>"},
        {"list-single unmatched",
         "<field type='list-single' var='s'><option><value>1</value></option>"
         "<value>9</value></field>",
         WidgetType::ChoiceList, "<field var='s'><value></value></field>"},
        {"text-multi first value only",
         "<field type='text-multi' var='t'><value>one</value><value>two</value>"
         "<value>three</value></field>",
         WidgetType::EditField, "<field var='t'><value>one</value></field>"},
        {"text-private", "<field type='text-private' var='p'><value>s3cret</value></field>",
         WidgetType::EditField, "<field var='p'><value>s3cret</value></field>"},
        {"text-single", "<field type='text-single' var='t'><value>x</value></field>",
         WidgetType::EditField, "<field var='t'><value>x</value></field>"},
        {"no type", "<field var='t'/>", WidgetType::EditField,
         "<field var='t'><value></value></field>"},
        {"type in capitals", "<field type='Boolean' var='t'><value>1</value></field>",
         WidgetType::EditField, "<field var='t'><value>1</value></field>"},
        {"escaped value", "<field var='a&amp;b'><value>&lt;&amp;&gt;&apos;&quot;</value></field>",
         WidgetType::EditField,
         "<field var='a&amp;b'><value>&lt;&amp;&gt;&apos;&quot;</value></field>"},
        {"missing var", "<field type='boolean'><value>1</value></field>", WidgetType::CheckItem,
         ""},
        {"missing var, hidden", "<field type='hidden'><value>v</value></field>",
         WidgetType::TextBox, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openFields(c.field);
        // Checked before the widget is fetched, since the next line uses row 0 without testing it.
        ASSERT_EQ(form->contentCount(), 1);
        EXPECT_TRUE(form->getContent(0)->isKindOf(c.widget));
        EXPECT_EQ(answer(), Submit + c.written + "</x>");
    }
}

TEST_F(DataForm, WhatEachFieldShows) {
    openFields(
        "<field type='list-single' var='s' label='Pick'><desc>One of them</desc>"
        "<option><value>bare</value></option><option label='Named'><value>n</value></option>"
        "<value>bare</value></field>"
        "<field type='jid-multi' var='j'><option label='Ann'><value>a@x</value></option>"
        "<option label='Bob'><value>b@x</value></option>"
        "<value>b@x</value><value>a@x</value></field>"
        "<field type='text-private' var='p' label='Password'><value>pw</value></field>"
        "<field type='text-multi' var='t'><value>first</value><value>second</value></field>"
        "<field type='hidden' var='h'><value>kept</value></field>");
    auto* single = static_cast<ChoiceList*>(form->getContent(0));
    ASSERT_EQ(single->getItems().size(), 2u);
    // An option without a label is shown by its value.
    EXPECT_EQ(single->getItems()[0].label, String("bare"));
    EXPECT_EQ(single->text(), String("bare"));
    auto* multi = static_cast<MultiChoiceList*>(form->getContent(1));
    // The form adds an entry of its own after the two options, for entering an address that is not
    // offered.
    ASSERT_EQ(multi->getItems().size(), 3u);
    // The text lists the checked labels in the order of the options, although the values name Bob
    // first.
    EXPECT_EQ(multi->text(), String("Ann, Bob"));
    const SelectItem& custom = multi->getItems()[2];
    EXPECT_EQ(custom.value, String(">..."));
    EXPECT_EQ(custom.label, GetLangString(170) + " JID ...");
    // The added entry cannot be checked, so its placeholder value cannot be chosen as an address.
    EXPECT_FALSE(custom.checkable);
    auto* password = static_cast<EditField*>(form->getContent(2));
    EXPECT_EQ(password->caption(), String("Password"));
    EXPECT_EQ(password->getText(), String("pw"));
    EXPECT_EQ(static_cast<EditField*>(form->getContent(3))->getText(), String("first"));
    auto* hidden = static_cast<TextBox*>(form->getContent(4));
    // The hidden box shows no text and takes no height, yet it holds the field's place among the
    // rows. Its value is still answered, as the hidden case of the field kinds shows.
    EXPECT_EQ(hidden->getText(), String());
    EXPECT_EQ(hidden->getHeight(), 0);
}

TEST_F(DataForm, AnswerListsTheFieldsFromTheLast) {
    openFields(
        "<field var='one'><value>1</value></field><instructions>Fill in</instructions>"
        "<field type='fixed'><value>Note</value></field>"
        "<field var='two'><value>2</value></field><reported><field var='r'/></reported>"
        "<field var='three'><value>3</value></field>");
    // The answer runs from the last field to the first. Instructions, a fixed field without var
    // and the field inside reported leave nothing in it.
    EXPECT_EQ(answer(), Submit +
                            "<field var='three'><value>3</value></field>"
                            "<field var='two'><value>2</value></field>"
                            "<field var='one'><value>1</value></field></x>");
    // A form without fields still answers, with an empty submit element.
    openFields("");
    EXPECT_EQ(answer(), Submit + "</x>");
}

TEST_F(DataForm, UserInputReachesTheAnswer) {
    openFields(
        "<field var='name' label='Name'/>"
        "<field type='boolean' var='ok' label='Agree'/>"
        "<field type='text-multi' var='about' label='About'/>");
    // The selection is pumped before typing, so that the keys reach the name field.
    form->selectContent(0);
    screens.ui.gui.pump();
    screens.ui.type(u"Ann & <co>");
    // Down moves on to the check box and Fire checks it, which the answer shows as 1.
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Fire);
    // A text of several lines is still one value.
    static_cast<EditField*>(form->getContent(2))->setText("line one\nline two");
    // The fields come out in reverse again. The typed text is escaped here for the first time,
    // while the line break stays as it is within one value.
    EXPECT_EQ(answer(), Submit +
                            "<field var='about'><value>line one\nline two</value></field>"
                            "<field var='ok'><value>1</value></field>"
                            "<field var='name'><value>Ann &amp; &lt;co&gt;</value></field></x>");
}

TEST_F(DataForm, StanzaChildAndBareFormAreTheSame) {
    const std::string x =
        Open +
        "<title>Sign up</title><instructions>First</instructions>"
        "<instructions>Second</instructions><field var='a'><value>v</value></field></x>";
    // The form element is found inside a registration query as well as on its own, and both must
    // give the same answer, title and number of rows.
    open("<query xmlns='jabber:iq:register'>" + x + "</query>");
    std::string fromChild = answer();
    String title = form->getTitle();
    int count = form->contentCount();
    open(x);
    EXPECT_EQ(answer(), fromChild);
    EXPECT_EQ(form->getTitle(), title);
    EXPECT_EQ(form->getTitle(), String("Sign up"));
    EXPECT_EQ(form->contentCount(), count);
    // The query has the namespace of the older registration, but the data form in it takes
    // precedence.
    EXPECT_FALSE(form->isLegacy());
    ASSERT_TRUE(form->getContent(0)->isKindOf(WidgetType::TextBox));
    // Several instructions share one text box. Each ends with a line break, and one more follows
    // the last.
    EXPECT_EQ(static_cast<TextBox*>(form->getContent(0))->getText(), String("First\nSecond\n\n"));
}

// A form and its parts are read in their namespace however prefixed; a
// same-named element of another namespace is no part of it.
TEST_F(DataForm, PartsAreReadByTheirNamespace) {
    const struct {
        const char* what;
        std::string xml;
        bool legacy;
        // "Form" is the title given to the constructor, which remains when the XML has no title in
        // the right namespace.
        const char* title;
        int rows;
        // Null where the answer is not checked: an older query does not answer with a submit
        // element.
        const char* answer;  // the fields of the answer
    } cases[] = {
        {"prefixed",
         "<d:x xmlns:d='jabber:x:data' type='form'><d:title>T</d:title><d:field var='a'>"
         "<d:value>v</d:value></d:field></d:x>",
         false, "T", 1, "<field var='a'><value>v</value></field>"},
        {"prefixed in a query",
         "<query xmlns='jabber:iq:register'><d:x xmlns:d='jabber:x:data' type='form'>"
         "<d:field var='a'><d:value>v</d:value></d:field></d:x></query>",
         false, "Form", 1, "<field var='a'><value>v</value></field>"},
        {"a form of another namespace in a query",
         "<query xmlns='jabber:iq:register'><x xmlns='urn:evil'><field var='a'/></x>"
         "<username/></query>",
         true, "Form", 1, nullptr},
        {"parts of another namespace",
         Open + "<title xmlns='urn:evil'>Evil</title><field xmlns='urn:evil' var='e'/>" +
             "<instructions xmlns='urn:evil'>Obey</instructions><item xmlns='urn:evil'>" +
             "<field var='i'><value>x</value></field></item>" +
             "<field var='a'><value xmlns='urn:evil'>x</value></field></x>",
         false, "Form", 1, "<field var='a'><value></value></field>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.xml);
        EXPECT_EQ(form->isLegacy(), c.legacy);
        EXPECT_EQ(form->getTitle(), String(c.title));
        EXPECT_EQ(form->contentCount(), c.rows);
        // In the last case the field is ours but its value is not, so the field is answered with
        // an empty value rather than dropped.
        if (c.answer != nullptr) {
            EXPECT_EQ(answer(), Submit + c.answer + "</x>");
        }
    }
    // An option of another namespace is none of the field's choices.
    openFields(
        "<field type='list-single' var='s'><option xmlns='urn:evil'><value>o</value></option>"
        "<option><value>p</value></option></field>");
    auto* single = static_cast<ChoiceList*>(form->getContent(0));
    ASSERT_EQ(single->getItems().size(), 1u);
    EXPECT_EQ(single->getItems()[0].label, String("p"));
}

TEST_F(DataForm, TextPageDetection) {
    struct Case {
        const char* what;
        const char* fields;
        // A text page has nothing to fill in or follow. Fixed texts, instructions, result items
        // and hidden fields leave it one; an edit field or a link ends that. An address counts as
        // a link only when the field carries the appearance element, as the two address cases
        // show.
        bool textPage;
    };
    const Case cases[] = {
        {"fixed and instructions",
         "<instructions>Done</instructions><field type='fixed'><value>a</value></field>"
         "<field type='fixed' var='v'><value>b</value></field>",
         true},
        {"search result items",
         "<reported><field var='jid'/></reported><item><field var='jid'><value>a@x</value>"
         "</field><field var='n'><value>A</value></field></item>",
         true},
        {"plain address without the extension",
         "<field type='fixed'><value>see http://x.example</value></field>", true},
        {"a link",
         "<field type='fixed'><custom xmlns='zelvorant:appearance'/><value>see "
         "http://x.example</value></field>",
         false},
        {"an edit", "<field type='fixed'><value>a</value></field><field var='e'/>", false},
        {"a hidden field only", "<field type='hidden' var='h'><value>a</value></field>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openFields(c.fields);
        EXPECT_EQ(form->isTextPage(), c.textPage);
    }
}

TEST_F(DataForm, SearchResultItemsShowTheirFirstField) {
    openFields(
        "<reported><field var='jid' label='JID'/></reported>"
        "<item><field var='jid'><value>ann@x</value></field><field var='nick'><value>A</value>"
        "</field></item><item><field var='jid'><value>bob@x</value></field></item>");
    // Each item becomes one row showing its first field, so the nick is not shown, and the
    // reported header gives no row.
    ASSERT_EQ(form->contentCount(), 2);
    EXPECT_EQ(label(0)->getText(), String("ann@x"));
    EXPECT_EQ(label(1)->getText(), String("bob@x"));
    // Both rows answer like fixed fields: the var is written without a value, once for each item.
    EXPECT_EQ(answer(), Submit + "<field var='jid'></field><field var='jid'></field></x>");
}

TEST_F(DataForm, AutomaticPagesOpenOnlyAsWebPages) {
    struct Case {
        const char* value;
        // The address expected to open, or null when nothing may open.
        const char* opened;
    };
    const Case cases[] = {
        {"https://pay.example/x?a=1&amp;b=2", "https://pay.example/x?a=1&b=2"},
        {"www.example.org", "http://www.example.org"},
        {"", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"room@conference.example", nullptr},
        {"/bin/sh", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value goes into the XML as it stands, so the first case writes its ampersand escaped
        // and expects it plain.
        openFields(std::string("<field var='url' auto='yes'><value>") + c.value +
                   "</value></field>");
        auto links = opened.take();
        if (c.opened == nullptr) {
            EXPECT_TRUE(links.empty());
        } else {
            ASSERT_EQ(links.size(), 1u);
            EXPECT_EQ(links[0], String(c.opened));
        }
    }
    // The auto attribute must say yes; its mere presence opens nothing.
    openFields("<field var='url' auto='no'><value>https://x.example</value></field>");
    EXPECT_TRUE(opened.take().empty());
    // However many automatic fields a form has, one page opens: the first
    // that can.
    std::string many = "<field var='bad' auto='yes'><value>file:///x</value></field>";
    // Two hundred fields that could each open a page, after one that cannot.
    for (int i = 0; i < 200; ++i) {
        many += "<field var='u" + std::to_string(i) + "' auto='yes'><value>https://x.example/" +
                std::to_string(i) + "</value></field>";
    }
    openFields(many);
    // The unusable first field does not use up the one opening. The search goes in document order,
    // unlike the answer, so the page of u0 opens.
    EXPECT_EQ(opened.take(), (std::vector<String>{"https://x.example/0"}));
}

TEST_F(DataForm, LegacyQuery) {
    open(
        "<query xmlns='jabber:iq:register'><instructions>Old</instructions>"
        "<username>ann</username><instructions>Choose a name</instructions>"
        "<password/><email>a&amp;b@x</email></query>");
    EXPECT_TRUE(form->isLegacy());
    // Four rows: one for the instructions and one each for username, password and email.
    ASSERT_EQ(form->contentCount(), 4);
    // Here the later instructions replace the earlier ones, whereas a data form joins them.
    EXPECT_EQ(static_cast<TextBox*>(form->getContent(0))->getText(), String("Choose a name\n\n"));
    auto* password = static_cast<EditField*>(form->getContent(2));
    // The element's name serves as the caption, as these queries carry no labels.
    EXPECT_EQ(password->caption(), String("password"));
    // The elements are bare, without a submit element around them, and again run from the last to
    // the first.
    EXPECT_EQ(answer(), "<email>a&amp;b@x</email><password></password><username>ann</username>");

    open(
        "<query xmlns='jabber:iq:register'><registered/><username>ann</username>"
        "<password>pw</password></query>");
    // The registered element puts a check box in the first row, for giving up the registration.
    ASSERT_TRUE(form->getContent(0)->isKindOf(WidgetType::CheckItem));
    EXPECT_EQ(static_cast<CheckItem*>(form->getContent(0))->getText(), GetLangString(136));
    // While the box is unchecked it leaves no trace in the answer.
    EXPECT_EQ(answer(), "<password>pw</password><username>ann</username>");
    static_cast<CheckItem*>(form->getContent(0))->setChecked(true);
    // Checked, it replaces the whole answer, so no name or password is sent along with the
    // removal.
    EXPECT_EQ(answer(), "<remove/>");

    // Its fields are named without their prefix; another namespace's elements are none.
    open(
        "<r:query xmlns:r='jabber:iq:register'><r:username>ann</r:username>"
        "<password xmlns='urn:evil'/><e:email xmlns:e='urn:evil'/><r:registered/></r:query>");
    // The check box and the username. The password and email of another namespace get no row, and
    // the registered element is recognised although it comes last.
    ASSERT_EQ(form->contentCount(), 2);
    EXPECT_EQ(answer(), "<username>ann</username>");
}

TEST_F(DataForm, JumpElement) {
    const std::string jump =
        Open +
        "<field type='fixed'><value>Next</value></field>"
        "<cmd xmlns='zelvorant:goto-disco-node' jid='svc.example' node='more'/></x>";
    open(jump, 0);
    // The target is read even without a jump command; the left soft key then stays without a
    // command.
    EXPECT_EQ(form->gotoJid(), String("svc.example"));
    EXPECT_EQ(form->gotoNode(), String("more"));
    EXPECT_EQ(form->getFormSoftKeys().getCommand(FormSoftKeys::Left), 0);
    open(jump, 51232);
    EXPECT_EQ(form->getFormSoftKeys().getCommand(FormSoftKeys::Left), 51232);
    // Given a command, the form labels the left key itself and sends that command to the owner,
    // who can read the target from gotoJid() and gotoNode().
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), GetLangString(2).units());
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51232});
    // An executing command's step: the owner's next-step key replaces it.
    form->setSoftKeyText(51105, 2, SoftKeyKind::Command);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{51105});

    // The namespace has to match as a whole: one extra letter at its end means no target and no
    // key, although a jump command was given.
    open(Open + "<cmd xmlns='zelvorant:goto-disco-nodes' jid='a' node='b'/></x>", 51232);
    EXPECT_EQ(form->gotoJid(), String());
    EXPECT_EQ(form->getFormSoftKeys().getCommand(FormSoftKeys::Left), 0);
    open(Open + "<g:cmd xmlns:g='zelvorant:goto-disco-node' jid='a' node='b'/></x>");
    EXPECT_EQ(form->gotoJid(), String("a"));
}

TEST_F(DataForm, FormColoursComeAfterTheFields) {
    openFields(
        "<custom xmlns='zelvorant:appearance' fg_color_unsel='0x112233' bg_color_sel=''"
        " bg_color_unsel='0xFFEEDD'/>"
        "<field type='fixed'><value>plain</value></field>"
        "<field type='fixed'><custom xmlns='zelvorant:appearance' color='0xAA0000'/>"
        "<value>red</value></field>");
    EXPECT_EQ(form->getTextColor(), 0x112233);
    // No colour is given for selected text, and the one for the selection is empty. Both end up
    // with usable values, so an empty attribute is treated as absent and not as zero, which would
    // make the selection black.
    EXPECT_EQ(form->getSelectedTextColor(), 0x000000);
    EXPECT_EQ(form->getSelectionColor(), 0xD6D9E5);
    EXPECT_EQ(form->getBackgroundColor(), 0xFFEEDD);
    // The colour must reach the content panel as well as the form.
    EXPECT_EQ(form->getContentPanel()->getBackgroundColor(), 0xFFEEDD);
    // The label keeps black although the form's text colour is now 0x112233: the form's colours
    // are set after its fields are made, so they do not reach existing labels.
    EXPECT_EQ(label(0)->layout().fragments()[0].colour, 0x000000u);
    EXPECT_EQ(label(1)->layout().fragments()[0].colour, 0xAA0000u);
    // A field's own colour also holds while the row is selected.
    EXPECT_EQ(label(1)->layout().fragments()[0].selectedColour, 0xAA0000u);
}

TEST_F(DataForm, FixedFieldAppearance) {
    struct Case {
        const char* what;
        const char* custom;
        int align;
        // -1 stands for the size of the form's own font.
        int size;
        int style;
    };
    // Text is centred unless the alignment says otherwise, and attribute values are matched with
    // their case, so Left stays centred. The element counts by its namespace and not by its prefix
    // or position, and a single different letter in the namespace makes it ineffective.
    const Case cases[] = {
        {"none", "", Label::AlignCentre, -1, Font::StylePlain},
        {"empty element", "<custom xmlns='zelvorant:appearance'/>", Label::AlignCentre, -1,
         Font::StylePlain},
        {"left", "<custom xmlns='zelvorant:appearance' align='left'/>", Label::AlignLeft, -1,
         Font::StylePlain},
        {"right", "<custom xmlns='zelvorant:appearance' align='right'/>", Label::AlignRight, -1,
         Font::StylePlain},
        {"Left", "<custom xmlns='zelvorant:appearance' align='Left'/>", Label::AlignCentre, -1,
         Font::StylePlain},
        {"large bold", "<custom xmlns='zelvorant:appearance' font_size='large' font_style='bold'/>",
         Label::AlignCentre, Font::SizeLarge, Font::StyleBold},
        {"small italic",
         "<custom xmlns='zelvorant:appearance' font_size='small' font_style='italic'/>",
         Label::AlignCentre, Font::SizeSmall, Font::StyleItalic},
        {"wrong namespace", "<custom xmlns='zelvorant:appearancE' align='left' font_size='large'/>",
         Label::AlignCentre, -1, Font::StylePlain},
        // Another namespace's element of that name is none of ours, wherever it stands.
        {"ours after another namespace's",
         "<custom xmlns='other'/><custom xmlns='zelvorant:appearance' align='left'/>",
         Label::AlignLeft, -1, Font::StylePlain},
        {"prefixed", "<a:custom xmlns:a='zelvorant:appearance' align='right'/>", Label::AlignRight,
         -1, Font::StylePlain},
    };
    int face = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openFields(std::string("<field type='fixed'>") + c.custom + "<value>Text</value></field>");
        // Read again for each case, because openFields() builds a new form. The appearance may
        // change size and style but not the face.
        face = form->getFont().face();
        EXPECT_EQ(label(0)->getAlign(), c.align);
        const TextFragment& fragment = label(0)->layout().fragments()[0];
        EXPECT_EQ(fragment.font.size(), c.size < 0 ? form->getFont().size() : c.size);
        EXPECT_EQ(fragment.font.style(), c.style);
        EXPECT_EQ(fragment.font.face(), face);
    }
}

TEST_F(DataForm, StyleCodesAndLinks) {
    struct Case {
        const char* what;
        const char* custom;
        const char* text;
        // Addresses are kept as written, capitals included, but without the punctuation that
        // follows them: "https" in capitals stays so, while the comma and the full stop are left
        // out.
        std::vector<String> links;
        // True when the asterisks around a word were read as a style code.
        bool bold;
    };
    // Both style codes and links need the appearance element, and custom_parse='no' turns both off
    // again. An address with an @ counts as a link too.
    const Case cases[] = {
        {"no extension", "", "*big* www.a.example", {}, false},
        {"detection on",
         "<custom xmlns='zelvorant:appearance'/>",
         "*big* www.a.example, and HTTPS://b.example/p. too",
         {"www.a.example", "HTTPS://b.example/p"},
         true},
        {"custom_parse no",
         "<custom xmlns='zelvorant:appearance' custom_parse='no'/>",
         "*big* www.a.example",
         {},
         false},
        {"room word",
         "<custom xmlns='zelvorant:appearance'/>",
         "join talk@conference.example",
         {"talk@conference.example"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openFields(std::string("<field type='fixed'>") + c.custom + "<value>" + c.text +
                   "</value></field>");
        EXPECT_EQ(label(0)->getLinks(), c.links);
        bool bold = false;
        for (const TextFragment& fragment : label(0)->layout().fragments()) {
            // One bold fragment is enough, since the style covers a single word of the text.
            bold = bold || (fragment.font.style() & Font::StyleBold) != 0;
        }
        EXPECT_EQ(bold, c.bold);
        // Without links the fire key has no command, so pressing it on plain text asks for
        // nothing.
        int command = c.links.empty() ? 0 : XDataForm::OpenLinkCommand;
        EXPECT_EQ(label(0)->getCommand(WidgetEvent::Fire), command);
    }
}

TEST_F(DataForm, FireOpensTheFirstLinkAsAWebPageOnly) {
    // The first field asks for both collapsing and links. With a link present, Fire belongs to the
    // link and the text is not collapsed.
    openFields(
        "<field type='fixed'><custom xmlns='zelvorant:appearance' collapse_text='1'/>"
        "<value>Pay at https://pay.example/now. Then see www.b.example</value></field>"
        "<field type='fixed'><custom xmlns='zelvorant:appearance'/>"
        "<value>talk@conference.example</value></field>");
    form->selectContent(0);
    screens.ui.key(KeyCode::Fire);
    // Two addresses are in the text, but the first one opens, without its full stop.
    EXPECT_EQ(opened.take(), std::vector<String>{"https://pay.example/now"});
    EXPECT_FALSE(label(0)->isCollapsed());
    form->selectContent(1);
    screens.ui.key(KeyCode::Fire);
    // The room address is a link with the open command, yet it is not a web page, so nothing
    // opens.
    EXPECT_TRUE(opened.take().empty());
}

TEST_F(DataForm, CollapsedText) {
    std::string ten;
    for (int i = 1; i <= 10; ++i) {
        // No line break follows the last line, so the text has exactly ten lines and not an empty
        // eleventh.
        ten += "Line " + std::to_string(i) + (i < 10 ? "\n" : "");
    }
    openFields(
        "<field type='fixed'><custom xmlns='zelvorant:appearance' collapse_text='3'/><value>" +
        ten +
        "</value></field><field type='fixed'><custom xmlns='zelvorant:appearance'"
        " collapse_text='3'/><value>one\ntwo</value></field>");
    // A text that can be folded needs the fire key, so the form is no longer a plain text page.
    EXPECT_FALSE(form->isTextPage());
    EXPECT_TRUE(label(0)->isCollapsed());
    // collapse_text gives the number of lines left visible, here 3 of 10.
    EXPECT_EQ(label(0)->lineCount(), 3);
    form->selectContent(0);
    screens.ui.key(KeyCode::Fire);
    EXPECT_FALSE(label(0)->isCollapsed());
    EXPECT_EQ(label(0)->lineCount(), 10);
    // The same key folds the text again, so it works as a toggle.
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(label(0)->lineCount(), 3);
    // Too short to collapse, yet the fire key still asks.
    EXPECT_FALSE(label(1)->isCollapsed());
    EXPECT_EQ(label(1)->getCommand(WidgetEvent::Fire), XDataForm::CollapseCommand);
    EXPECT_TRUE(opened.take().empty());
}

TEST_F(DataForm, Screens) {
    open(
        "<x xmlns='jabber:x:data' type='form'><title>Create account</title>"
        "<instructions>Choose a name and a password.</instructions>"
        "<field type='hidden' var='FORM_TYPE'><value>jabber:iq:register</value></field>"
        "<field var='username' label='User name'><value>ann</value></field>"
        "<field type='text-private' var='password' label='Password'><value>pw</value></field>"
        "<field type='list-single' var='lang' label='Language'><option label='English'>"
        "<value>en</value></option><value>en</value></field>"
        "<field type='boolean' var='news' label='Send news'><value>1</value></field>"
        "</x>");
    // The form does not choose these keys itself; the test sets them as an owner would, so that
    // the picture includes them.
    form->setSoftKeyText(51096, 2, SoftKeyKind::Command);
    form->setSoftKeyText(51146, 1, SoftKeyKind::Cancel);
    EXPECT_TRUE(screens.ui.matchesReference("data-form-registration"));
    // Fixed texts with their own colour, size and alignment, and one with style codes. With no
    // input, link or folding among them, the form remains a text page even with a coloured
    // background.
    open(
        "<x xmlns='jabber:x:data' type='result'>"
        "<custom xmlns='zelvorant:appearance' bg_color_unsel='0xFFF8E0'/>"
        "<field type='fixed'><custom xmlns='zelvorant:appearance' font_size='large'"
        " font_style='bold' color='0x2255BB'/><value>Done</value></field>"
        "<field type='fixed'><custom xmlns='zelvorant:appearance' align='left'/>"
        "<value>Your *order* is _on its way_.</value></field>"
        "<field type='fixed'><custom xmlns='zelvorant:appearance' align='right'"
        " font_size='small'/><value>Thank you</value></field></x>");
    EXPECT_TRUE(form->isTextPage());
    EXPECT_TRUE(screens.ui.matchesReference("data-form-text-page"));
}

}  // namespace

namespace {

// A service's labels, options and descriptions are its words inside our
// form: each stays on its line, in its order, and is cut to fit.
TEST_F(DataForm, OutsideWordsStayInsideTheirFields) {
    for (const HostileWords& words : AllHostileWords()) {
        SCOPED_TRACE(words.what);
        const std::string& w = words.xml;
        // The same words go into single-quoted attributes and into element text, so they have to
        // arrive already escaped for both.
        openFields("<field type='text-single' var='t' label='" + w + "'><desc>" + w +
                   "</desc></field><field type='boolean' var='b' label='" + w +
                   "'/><field type='list-single' var='l' label='" + w +
                   "'><value>v</value><option label='" + w + "'><value>v</value></option></field>");
        auto* edit = static_cast<EditField*>(form->getContent(0));
        ExpectShownSafely(edit->caption());
        ExpectShownSafely(edit->note());
        ExpectShownSafely(static_cast<CheckItem*>(form->getContent(1))->getText());
        auto* list = static_cast<ChoiceList*>(form->getContent(2));
        // Words that escaped from the label could add an option or break this one, so the count is
        // settled before the first item is used.
        ASSERT_EQ(list->getItems().size(), 1u);
        ExpectShownSafely(list->getItems()[0].label);
        // The value v selects the one option, so its label is shown a second time as the text of
        // the list and has to be fit there too.
        ExpectShownSafely(list->text());
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
