#pragma once

#include "gui/Font.h"

class FormManager;
class Screen;
class Widget;

// The container a widget lives in (a form or a list panel): it gives the
// widget its size, fonts and colours, takes its command ids and repaints it.
// Colours are 0xRRGGBB. UI thread only.
class WidgetHost {
  public:
    virtual ~WidgetHost() = default;

    // A command id sent up by a child; the result goes back to the child.
    virtual int onCommand(int command) = 0;
    virtual int availableHeight() = 0;
    virtual int availableWidth() = 0;
    virtual Screen* getScreen() = 0;
    virtual FormManager* getFormManager() = 0;
    virtual void invalidate() = 0;
    virtual void onSizeChanged(int width, int height) = 0;
    virtual void setFont(const Font& font) = 0;
    virtual Font getFont() = 0;
    virtual Font getBoldFont() = 0;
    virtual int getSelectionColor() = 0;
    virtual int getBackgroundColor() = 0;
    virtual int getSelectedTextColor() = 0;
    virtual int getTextColor() = 0;
    virtual int getLineColor() = 0;
    virtual int getScrollTrackColor() = 0;
    virtual int getScrollThumbColor() = 0;
    virtual void setSelectionColor(int colour) = 0;
    virtual void setBackgroundColor(int colour) = 0;
    virtual void setSelectedTextColor(int colour) = 0;
    virtual void setTextColor(int colour) = 0;
    virtual void setLineColor(int colour) = 0;
    virtual void setScrollTrackColor(int colour) = 0;
    virtual void setScrollThumbColor(int colour) = 0;
    // True on touch-screen devices.
    virtual bool isNotSmartphone() = 0;
    // The height of child changed by delta pixels.
    virtual void onChildResized(Widget* child, int delta) = 0;
    virtual void onSelectionChanged(WidgetHost* panel) = 0;
    // The selected child's index; -1 for none.
    virtual int selectedIndex() = 0;
    // Selects child; notify tells the owner of the selection change. False
    // when the child cannot be selected.
    virtual bool showChild(Widget* child, bool notify) = 0;
};
