#pragma once

#include <memory>
#include <string>

#include "data/RosterItemInfo.h"
#include "tests/gui/FormDriver_support.h"

// The screens on the headless window with the English texts, the contact
// presentation installed and the settings at their defaults; everything is
// put back at the end.
class ScreenFixture {
  public:
    explicit ScreenFixture(WindowSize size = WindowSize());
    ~ScreenFixture();

    FormDriver ui;
    CommandLog owner;
};

// A contact record for tests: name, kind and show; jid made from the name.
std::unique_ptr<RosterItemInfo> MakeContact(const char* name, int kind = -1, int show = 1,
                                            const char* status = "");

// The user folder every test of the program shares (the avatar store reads
// it once per process); every ScreenFixture makes it the user folder.
const std::string& SharedUserFolder();
// Stores the picture file as the avatar of jid through the avatar store;
// its hash.
String StoreAvatarFile(const std::string& path, const String& jid);
