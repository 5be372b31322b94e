// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/IncomingCallForm.h"

#include <gtest/gtest.h>

#include <memory>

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
    bool video;
    int accept;
    int reject;
    int text;
    int picture;
};

const Variant Variants[] = {
    {"voice", false, 51179, 51180, 82, 40},
    {"video", true, 51309, 51310, 608, 223},
};

class IncomingCall : public testing::TestWithParam<Variant> {
  protected:
    ~IncomingCall() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    IncomingCallForm* open(const RosterItemInfo* caller) {
        const Variant& v = GetParam();
        auto* forms = screens.ui.gui.forms.get();
        form = v.video ? std::make_unique<IncomingCallForm>(IncomingCallForm::Video{}, forms,
                                                            &screens.owner, "s1", caller, v.accept,
                                                            v.reject)
                       : std::make_unique<IncomingCallForm>(forms, &screens.owner, "s1", caller,
                                                            v.accept, v.reject);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }

    ScreenFixture screens;
    std::unique_ptr<IncomingCallForm> form;
};

TEST_P(IncomingCall, LayoutAndTexts) {
    const Variant& v = GetParam();
    auto alice = MakeContact("Alice");
    open(alice.get());
    EXPECT_EQ(form->getTitle(), GetLangString(v.text));
    ASSERT_EQ(form->contentCount(), 2);
    EXPECT_EQ(static_cast<PictureWidget*>(form->getContent(0))->getImage(), GetImage(v.picture));
    EXPECT_EQ(form->text(), GetLangString(v.text) + "\n \nAlice");
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), GetLangString(168).units());
    EXPECT_EQ(screens.ui.label(KeyCode::SoftRight), GetLangString(308).units());

    auto nameless = MakeContact("");
    open(nameless.get());
    EXPECT_EQ(form->text(), GetLangString(v.text) + "\n \n");
}

TEST_P(IncomingCall, AnswersAndTheCallerGoingAway) {
    const Variant& v = GetParam();
    auto alice = MakeContact("Alice");
    open(alice.get());
    alice.reset();  // the owner may drop the record while the alert shows
    EXPECT_EQ(form->caller(), String("alice@example.org"));
    screens.ui.type(u"5");
    screens.ui.key(KeyCode::Fire);
    screens.ui.key(KeyCode::Down);
    EXPECT_TRUE(screens.owner.take().empty());
    screens.ui.key(KeyCode::Talk);
    screens.ui.key(KeyCode::End);
    screens.ui.key(KeyCode::SoftLeft);
    screens.ui.gui.headless->injectSoftKeyTap(KeyCode::SoftRight);
    screens.ui.gui.pump();
    EXPECT_EQ(screens.owner.take(), (std::vector<int>{v.accept, v.reject, v.accept, v.reject}));
}

TEST_P(IncomingCall, Screen) {
    auto alice = MakeContact("Alice");
    open(alice.get());
    EXPECT_TRUE(screens.ui.matchesReference(std::string("incoming-call-") + GetParam().name));
}

std::string VariantName(const testing::TestParamInfo<Variant>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Variants, IncomingCall, testing::ValuesIn(Variants), VariantName);

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
