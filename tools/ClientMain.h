#pragma once

// The program's whole run (tools/zelvorant_gui.cpp), for its main and for
// test builds that start something of their own first.
int ClientMain(int argc, char** argv);
