// The GUI tests' fixed-width text measure and fake widget host, shared with
// these tests.
#include "tests/gui/WidgetFixture_support.cpp"
