#pragma once

#include <string>
#include <vector>

// Starts a program with the given argument vector (argv[0] looked up on PATH),
// with no shell between, and reaps it in the background when it ends.
// Returns 0 when the program started, -1 otherwise.
int SpawnDetached(const std::vector<std::string>& argv);
