// The library that makes the test programs' precompiled header has no code
// of its own but this file.
