#pragma once

#include <functional>

#include "foundation/String.h"

// Opens a web page named by a form (a field's page, a tapped link) in the
// desktop's browser. Only http and https pages, and "www." words, which
// become http pages, are opened: a service chooses these texts, so another
// scheme or a room address ("...@conference...") opens nothing. 0 when the
// page went to the browser, -1 otherwise. UI thread only.
int OpenFormLink(const String& link);

// Tests put a recorder in place of the browser; an empty function puts the
// browser back.
void SetFormLinkOpener(std::function<int(const String&)> opener);
