#pragma once

#include "gui/Font.h"

class Canvas;

// Something drawn over a form, such as a hint balloon; the form calls paint
// after its own content. The base draws nothing.
class Overlay {
  public:
    virtual ~Overlay() = default;
    virtual void paint(Canvas& canvas) {}

  protected:
    Font font_;  // face, style and size 0 until the derived class sets it
};
