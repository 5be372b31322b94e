#pragma once

#include <cstdint>
#include <string>

// What the program reads of the machine it runs on.

// The machine's id text (/etc/machine-id, or the D-Bus copy), trimmed; empty
// when neither can be read.
std::string ReadMachineId();

// An id for one application on this machine that does not reveal the machine
// id: HMAC-SHA256 keyed with the 16 bytes of the 32-digit machine id over the
// application name, its first 20 bytes as 40 lower-case hexadecimal digits.
// Empty when the machine id is not 32 hexadecimal digits.
std::string AppSpecificMachineId(const std::string& machineId, const std::string& appName);

// The machine's product name as its firmware gives it; without one, the
// kernel's name and the machine's architecture; empty when neither is known.
std::string MachineProductName();

// Installed and free physical memory in bytes; 0 when unknown.
struct MemoryFigures {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
};
MemoryFigures ReadMemoryFigures();
