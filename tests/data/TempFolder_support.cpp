// The foundation tests' temporary user folder, shared with these tests.
#include "tests/foundation/TempFolder_support.cpp"
