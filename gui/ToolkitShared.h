#pragma once

#include "gui/Image.h"

// What the toolkit's own forms and widgets share: the texts of their soft
// keys, their white, and the height an optional icon takes.
namespace toolkit {

constexpr int CancelText = 4;
constexpr int SelectText = 5;
// Select in a list without a row.
constexpr int NothingToChooseText = 680;
constexpr int White = 0xFFFFFF;

inline int IconHeight(const Image* icon) {
    return icon != nullptr ? icon->height() : 0;
}

}  // namespace toolkit
