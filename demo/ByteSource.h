// Where a stream's bytes come from: a file, standard input, or memory.
#pragma once

#include <cstddef>

namespace OrvaDemo {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; fewer only at the end of the stream or on a
    // read error (then Failed() is true).
    virtual size_t Read(void* buffer, size_t size) = 0;
    virtual bool Failed() const = 0;
};

}  // namespace OrvaDemo
