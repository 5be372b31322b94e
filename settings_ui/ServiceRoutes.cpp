#include "settings_ui/ServiceRoutes.h"

#include "gui/LangTable.h"

namespace {

constexpr int RouteWord = 59;
constexpr int PriceWord = 60;

}  // namespace

String RouteItemText(const ServiceRoute& route, const char* gap) {
    return GetLangString(RouteWord) + " " + route.first + gap + GetLangString(PriceWord) + " $" +
           route.second;
}
