#pragma once

#include <cstdint>
#include <string>

#include "foundation/Buffer.h"

// The bytes of a Buffer as a std::string, for the platform layer.
std::string BufferText(const Buffer& buffer);
// A decimal port text ("5222") as a port number; false for anything else.
bool ParsePortText(const Buffer& text, uint16_t* port);
