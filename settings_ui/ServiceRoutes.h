#pragma once

#include <utility>
#include <vector>

#include "foundation/String.h"

// The routes (outside carriers) the calling service offers for one number,
// in the order of its answer: the route's name and its price per minute in
// US dollars, both as the service wrote them.
using ServiceRoute = std::pair<String, String>;
using ServiceRoutes = std::vector<ServiceRoute>;

// The text a route is shown with: the route word, the name, gap, the price
// word and the price after "$". The route screen's getters read the name back
// from this form, so a name is never allowed to hold the gap's meaning.
String RouteItemText(const ServiceRoute& route, const char* gap);
