// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/ContactConfirmForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

struct Variant {
    const char* name;
    bool request;
    int yes;
    int no;
    int title;
    int picture;
    int question;
};

const Variant Variants[] = {
    {"remove", false, 51069, 7566134, 74, 44, 75},
    {"request", true, 51065, 51066, 99, 45, 100},
};

class ContactConfirm : public testing::TestWithParam<Variant> {
  protected:
    ContactConfirm() {
        contact = MakeContact("Dmitri Alexandrovich Karamazov");
        const Variant& v = GetParam();
        auto* forms = screens.ui.gui.forms.get();
        form = v.request ? std::make_unique<ContactConfirmForm>(ContactConfirmForm::Request{},
                                                                forms, &screens.owner,
                                                                contact.get(), v.yes, v.no)
                         : std::make_unique<ContactConfirmForm>(forms, &screens.owner,
                                                                contact.get(), v.yes, v.no);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    ~ContactConfirm() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }

    ScreenFixture screens;
    std::unique_ptr<RosterItemInfo> contact;
    std::unique_ptr<ContactConfirmForm> form;
};

TEST_P(ContactConfirm, Layout) {
    const Variant& v = GetParam();
    EXPECT_EQ(form->getTitle(), GetLangString(v.title));
    ASSERT_EQ(form->contentCount(), 3);
    EXPECT_TRUE(form->getContent(0)->isKindOf(WidgetType::Picture));
    EXPECT_EQ(static_cast<PictureWidget*>(form->getContent(0))->getImage(), GetImage(v.picture));
    EXPECT_EQ(static_cast<TextBox*>(form->getContent(1))->getText(), contact->name);
    EXPECT_EQ(static_cast<TextBox*>(form->getContent(2))->getText(), GetLangString(v.question));
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), GetLangString(46).units());
    EXPECT_EQ(screens.ui.label(KeyCode::SoftRight), GetLangString(47).units());
}

TEST_P(ContactConfirm, AnswersByKeysAndTaps) {
    const Variant& v = GetParam();
    // Keys other than the soft keys answer nothing.
    screens.ui.key(KeyCode::Fire);
    screens.ui.key('5');
    EXPECT_TRUE(screens.owner.take().empty());
    screens.ui.key(KeyCode::SoftLeft);
    screens.ui.gui.headless->injectSoftKeyTap(KeyCode::SoftRight);
    screens.ui.gui.pump();
    if (v.no == ToolkitCommand::GoBack) {
        // No is the way back: nothing reaches the owner, nothing is removed.
        EXPECT_EQ(screens.owner.take(), std::vector<int>{v.yes});
        EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
    } else {
        EXPECT_EQ(screens.owner.take(), (std::vector<int>{v.yes, v.no}));
    }
}

TEST_P(ContactConfirm, ShowsTheNameItWasBuiltWith) {
    contact->name = "renamed";
    EXPECT_TRUE(screens.ui.matchesReference(std::string("contact-confirm-") + GetParam().name));
}

std::string VariantName(const testing::TestParamInfo<Variant>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Variants, ContactConfirm, testing::ValuesIn(Variants), VariantName);

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
