#pragma once

#include "foundation/String.h"

// One entry of a selection list: the value reported to the program, the
// label shown, an optional picture (or the caller's own object) and, for a
// check-box entry, its state. A value.
struct SelectItem {
    SelectItem() = default;
    explicit SelectItem(const String& text) : value(text), label(text) {}
    SelectItem(const String& text, void* data) : value(text), label(text), data(data) {}
    SelectItem(const String& value, const String& label) : value(value), label(label) {}
    // A check-box entry.
    SelectItem(const String& value, const String& label, bool checked)
        : value(value), label(label), checked(checked), checkable(true) {}
    SelectItem(const String& value, const String& label, void* data)
        : value(value), label(label), data(data) {}

    String value;
    String label;
    void* data = nullptr;  // not owned; shown as the entry's picture (an Image*)
    bool checked = false;
    bool checkable = false;
};
