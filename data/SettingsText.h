#pragma once

#include <map>
#include <vector>

#include "data/RoomBookmark.h"
#include "data/Settings.h"
#include "foundation/String.h"

class SecretCodec;

// The text of the settings file: one element whose opening tag carries one
// attribute per settings key, in the order of the key table, followed by the
// "rooms", "disco-servers", "usedWifi" and "usedGprs" lists:
//
//   <settings  username='...' ... version='...' ><rooms><item room='...'
//   .../></rooms><disco-servers>...</disco-servers><usedWifi>...</usedWifi>
//   <usedGprs>...</usedGprs></settings>
//
// Texts are XML-escaped, secrets protected by the codec. Line breaks inside a
// value are written as they are.

String FormatSettings(const Settings& settings, const SecretCodec& secrets);

// Reads a settings text into settings, which holds the defaults (or the
// values to keep) beforehand. Each key follows its absent rule; a missing
// dateCounter becomes now. Unknown attributes are ignored, a damaged text
// gives what can still be found, and nothing fails.
void ParseSettings(const String& text, Settings& settings, const SecretCodec& secrets,
                   const String& now);

// Whether the text is one settings element from its start to its end (blanks
// may follow): a file cut short or damaged is not, nor one that holds a NUL
// or names an attribute twice in one tag.
bool IsWholeSettingsText(const String& text);

// The bookmarks in the map's key order.
std::vector<RoomBookmark> RoomsToVector(const std::map<String, RoomBookmark>& rooms);
