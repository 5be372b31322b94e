#pragma once

#include <cstdint>

// A source of bytes: files, stream sockets, the HTTP-binding reader.
class InputStream {
  public:
    virtual ~InputStream() = default;
    // Stores up to count bytes at buffer + offset; returns their number, or 0
    // or less at the end of the stream or on failure.
    virtual int Read(uint8_t* buffer, int offset, int count) = 0;
};

// A sink of bytes: files and stream sockets.
class OutputStream {
  public:
    virtual ~OutputStream() = default;
    // Writes count bytes from buffer + offset; returns the number written or
    // a negative code on failure.
    virtual int Write(const uint8_t* buffer, int offset, int count) = 0;
};
