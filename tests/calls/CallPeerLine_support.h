#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// The fields of a line call_peer prints (tests/calls/call_peer.cpp): tab
// separated, with a backslash, newline or tab inside a field written as \\,
// \n or \t.
std::vector<std::string> SplitCallPeerLine(const std::string& line);
// The line of the fields, written that way (without the newline).
std::string JoinCallPeerLine(const std::vector<std::string>& fields);
// Field index of the line; empty when it has fewer.
std::string FieldOf(const std::string& line, size_t index);
// The threads a process (a call peer) runs now, from /proc, those that have
// begun to exit left out; -1 when unreadable.
int ThreadsOf(pid_t pid);
