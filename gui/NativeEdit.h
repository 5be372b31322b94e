#pragma once

// A text-entry control shown over a widget. At most one is active at a time:
// shown and holding the keyboard focus, so that typed characters go to it.
// This is the part of the control that screens and the main window rely on;
// the control itself derives from it. UI thread only.
class NativeEdit {
  public:
    virtual ~NativeEdit();

    // true: shows this edit with the focus and hides the one active before;
    // false: hides this edit when it is the active one.
    void activate(bool show);
    bool isActive() const;

    // A character typed while this edit holds the focus (a backspace as 8).
    virtual void receiveCharacter(char16_t character) {}
    // The edit's text was changed by the user.
    virtual void onTextChanged() {}

  protected:
    // The edit becomes visible with the focus (true) or hidden (false).
    virtual void shown(bool visible) {}
};

// The edit that holds the focus; null when the main window holds it.
NativeEdit* ActiveNativeEdit();
