#pragma once

#include <functional>

#include "foundation/String.h"

class WindowBackend;

// The labels of the two soft keys, shown on the window's soft-key bar under
// the client area; forms set them when they become current. A tap on a label
// (or F1, F2) reaches the current Screen as KeyCode::SoftLeft or SoftRight.
// UI thread only.
class SoftKeys {
  public:
    // changed runs after a label changed, so the window shows it again.
    SoftKeys(WindowBackend& window, std::function<void()> changed)
        : window_(window), changed_(std::move(changed)) {}

    // key: KeyCode::SoftLeft or KeyCode::SoftRight; other keys are ignored.
    void setLabel(int key, const String& label);
    // The label last set; empty before.
    const String& label(int key) const;

  private:
    WindowBackend& window_;
    std::function<void()> changed_;
    String labels_[2];
};
