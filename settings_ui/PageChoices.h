#pragma once

#include <cstdint>
#include <initializer_list>

#include "foundation/String.h"

class ChoiceList;

// The drop-downs of the settings pages: entries of a value and a shown text,
// each with the pages' row picture, and the stored number they stand for.

struct NumberChoice {
    int32_t value;
    String label;
};

// Appends one entry per choice; the value is the number in decimal.
void AddNumberChoices(ChoiceList& list, std::initializer_list<NumberChoice> choices);
// Appends entries shown as their own number.
void AddPlainNumbers(ChoiceList& list, std::initializer_list<int32_t> numbers);
// Appends an entry of a value and a shown text.
void AddChoice(ChoiceList& list, const String& value, const String& label);
// Shows the entry of the stored number; none when no entry has it.
void SelectNumber(ChoiceList& list, int32_t stored);
// The number of the entry shown, or stored unchanged when none is.
int32_t ChosenNumber(const ChoiceList& list, int32_t stored);
