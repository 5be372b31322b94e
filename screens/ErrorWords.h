#pragma once

#include "foundation/String.h"

// What a stanza error condition (StanzaErrorCondition) means to the user,
// as language ids: the words for a request a service refused, and the words
// for a message the contact's side sent back.
struct ErrorWords {
    int service;
    int message;
};

// The words of condition; an unknown or empty condition has the words for
// "could not be done".
ErrorWords WordsOfCondition(const String& condition);
