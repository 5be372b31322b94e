#pragma once

#include <cstdint>
#include <map>

#include "foundation/String.h"

// Hosts, domains and URLs of outside services and of the product's own
// service, by name (ProductDomain, GoogleTalkServerHost, HttpBindEndpoint,
// ClientLoginEndpoint, ...). They are read from the delivered file
// endpoints.txt in the assets folder and then from endpoints.txt in the user
// folder, whose values win. Lines are "Name=value"; blank lines and lines
// starting with '#' are skipped. Any thread.
class Endpoints {
  public:
    // The value of name; the empty text when no file names it.
    static String Get(const char* name);
    // Reads both files again (after the folders changed).
    static void Reload();
    // Replaces one value until the next Reload (tests point services at
    // loopback).
    static void Set(const char* name, const String& value);
    // A number that changes whenever any value may have changed (load,
    // Reload, Set): a reader that keeps values it got from Get can tell by it
    // when to get them again. Any thread, without the lock.
    static uint64_t Generation();

    // The values of one file's text (UTF-8 bytes, one unit per byte).
    static std::map<String, String> Parse(const String& bytes);
};
