/*
 * Turns lines into fields and back so that tabs, newlines and backslashes inside a field survive
 * the trip.
 */
#include "tests/calls/CallPeerLine_support.h"

#include "platform/ThreadCount.h"

std::vector<std::string> SplitCallPeerLine(const std::string& line) {
    // Starting with one empty field means an empty line gives one field, not none.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            // Takes the character after the backslash, so an escaped one never splits a field. A
            // backslash that ends the line is kept as it is.
            char n = line[++i];
            fields.back() += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

std::string JoinCallPeerLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line.push_back('\t');
        }
        for (char c : fields[i]) {
            line += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
        }
    }
    return line;
}

std::string FieldOf(const std::string& line, size_t index) {
    std::vector<std::string> fields = SplitCallPeerLine(line);
    return index < fields.size() ? fields[index] : "";
}

int ThreadsOf(pid_t pid) {
    return LiveThreadsOf(pid);
}
