// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
//
// The calling service's balance, route and rates screens: what they show of
// the answers given, the choices the route screen reports, and the commands
// their keys send.
#include <gtest/gtest.h>

#include <vector>

#include "gui/ChoiceList.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "gui/TextBox.h"
#include "net/Endpoints.h"
#include "settings_ui/BalanceForm.h"
#include "settings_ui/CallRouteForm.h"
#include "settings_ui/RatesForm.h"
#include "tests/settings_ui/OpenForm_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int AccountPage = 51071;
constexpr int CallWithRoutes = 51197;

String L(int id) {
    return GetLangString(id);
}

ServiceRoutes Routes(std::initializer_list<std::pair<const char*, const char*>> list) {
    ServiceRoutes routes;
    for (const auto& [name, price] : list) {
        routes.emplace_back(String(name), String(price));
    }
    return routes;
}

String Item(const char* name, const char* price, const char* gap) {
    return L(59) + " " + name + gap + L(60) + " $" + price;
}

class ServiceScreens : public OpenForm {
  protected:
    ServiceScreens() { Endpoints::Set("ServiceBotJid", "svc@call.example"); }
    ~ServiceScreens() override { Endpoints::Reload(); }

    CallRouteForm* routes(const char* ownPhone, const char* called) {
        return open<CallRouteForm>(
            &screens.owner, CallWithRoutes, String(ownPhone), String(called),
            Routes({{"HOMELINE", "0.05"}, {"MORVELLINK", "0.0000"}}),
            Routes({{"ACME", "0.2"}, {"Far Away", "1.10"}, {"MORVELLINK", "0.0000"}}));
    }
    static std::vector<String> Labels(const ChoiceList& list) {
        std::vector<String> labels;
        for (const SelectItem& item : list.getItems()) {
            labels.push_back(item.label);
        }
        return labels;
    }
};

TEST_F(ServiceScreens, BalanceShowsTheAnswerAndAsksForTheAccountPage) {
    BalanceForm* f =
        open<BalanceForm>(&screens.owner, AccountPage, String("-1.25"), String("c0de/x"));
    EXPECT_EQ(f->getTitle(), L(159));
    ASSERT_EQ(f->contentCount(), BalanceForm::LineCount);
    const String expected[] = {L(51), String("-1.25 USD\n "), L(52),
                               L(53), String("c0de/x\n "),    L(54)};
    for (int i = 0; i < BalanceForm::LineCount; ++i) {
        EXPECT_EQ(f->line(i).getText(), expected[i]) << i;
    }
    EXPECT_EQ(f->authCookie(), String("c0de/x"));
    EXPECT_EQ(f->selectedIndex(), 0);
    EXPECT_TRUE(screens.ui.matchesReference("balance-form"));

    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{AccountPage});
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), &screens.ui.previous);
    EXPECT_TRUE(screens.owner.take().empty());
}

// Both legs: two lists, nothing opens by itself; the choices are read back
// from the shown texts, the service's own network as no route.
TEST_F(ServiceScreens, RoutesForBothLegs) {
    CallRouteForm* f = routes("15550001", "4930123");
    EXPECT_EQ(current(), f);
    EXPECT_EQ(OpenChoicePopup(), nullptr);
    ASSERT_EQ(f->contentCount(), 2);
    EXPECT_EQ(f->getContent(0), &f->destinationList());
    EXPECT_EQ(Labels(f->destinationList()),
              (std::vector<String>{Item("ACME", "0.2", "  "), Item("Far Away", "1.10", "  "),
                                   Item("MORVELLINK", "0.0000", "  ")}));
    EXPECT_EQ(Labels(f->callbackList()), (std::vector<String>{Item("HOMELINE", "0.05", " "),
                                                              Item("MORVELLINK", "0.0000", " ")}));
    EXPECT_TRUE(screens.ui.matchesReference("call-route-form"));

    const struct {
        int destination;
        int callback;
        const char* destinationRoute;
        const char* callbackRoute;
    } cases[] = {
        {0, 0, "ACME", "HOMELINE"},
        {1, 1, "Far", ""},  // a name is read up to its first space
        {2, 0, "", "HOMELINE"},
    };
    for (const auto& c : cases) {
        f->destinationList().setText(f->destinationList().getItems()[c.destination].label);
        f->callbackList().setText(f->callbackList().getItems()[c.callback].label);
        EXPECT_EQ(f->destinationRoute(), String(c.destinationRoute)) << c.destination;
        EXPECT_EQ(f->callbackRoute(), String(c.callbackRoute)) << c.callback;
    }
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{CallWithRoutes});
}

// Without a callback leg the destination list opens at once and picking a
// route confirms the call.
TEST_F(ServiceScreens, DestinationOnlyConfirmsByPicking) {
    CallRouteForm* f = routes("", "4930123");
    EXPECT_EQ(f->contentCount(), 1);
    ASSERT_NE(OpenChoicePopup(), nullptr);
    EXPECT_EQ(current(), OpenChoicePopup());
    screens.ui.key(KeyCode::Down);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(current(), f);
    EXPECT_EQ(f->destinationRoute(), String("Far"));
    EXPECT_EQ(screens.owner.take(), std::vector<int>{CallWithRoutes});
}

// Calling the service's own account: no destination list, and the callback
// routes carry no price.
TEST_F(ServiceScreens, RoutesToTheServiceItself) {
    CallRouteForm* f = routes("15550001", "SVC@call.example");
    ASSERT_EQ(f->contentCount(), 1);
    EXPECT_EQ(f->getContent(0), &f->callbackList());
    EXPECT_EQ(OpenChoicePopup(), nullptr);
    EXPECT_EQ(Labels(f->callbackList()),
              (std::vector<String>{L(59) + " HOMELINE ", L(59) + " MORVELLINK "}));
    EXPECT_EQ(f->callbackRoute(), String("HOMELINE"));
}

TEST_F(ServiceScreens, RatesAsLines) {
    const ServiceRoutes own = Routes({{"HOMELINE", "0.05"}});
    const ServiceRoutes destination = Routes({{"ACME", "0.2"}, {"BETA", "0.3"}});
    RatesForm* f = open<RatesForm>(String(), String("4930123"), own, destination);
    EXPECT_EQ(f->getTitle(), L(69));
    ASSERT_EQ(f->contentCount(), 3);
    EXPECT_EQ(static_cast<TextBox*>(f->getContent(0))->getText(), L(58) + " 4930123");
    EXPECT_EQ(static_cast<TextBox*>(f->getContent(2))->getText(), Item("BETA", "0.3", " "));

    f = open<RatesForm>(String("15550001"), String("4930123"), own, destination);
    ASSERT_EQ(f->contentCount(), 5);
    EXPECT_EQ(static_cast<TextBox*>(f->getContent(3))->getText(),
              String(" \n") + L(58) + " 15550001");
    EXPECT_EQ(static_cast<TextBox*>(f->getContent(4))->getText(), Item("HOMELINE", "0.05", " "));
    EXPECT_EQ(f->selectedIndex(), 0);
    EXPECT_TRUE(screens.ui.matchesReference("rates-form"));
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(current(), &screens.ui.previous);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
