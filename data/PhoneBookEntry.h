#pragma once

#include <vector>

#include "foundation/String.h"

// One contact read from the device's phone book.
struct PhoneBookEntry {
    String firstName;
    String lastName;
    String company;
    std::vector<String> numbers;  // non-empty telephone numbers
};
