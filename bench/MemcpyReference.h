// The memory-speed reference: memcpy of a frame's bytes into buffers the
// cache does not hold (as a discarded mapping or a fresh frame would be).
#pragma once

#include <cstddef>

namespace OrvaBench {

// Seconds per copy of `bytes` bytes, averaged over `copies` copies after a
// warm-up, into 16 target buffers in turn.
double MemcpySeconds(size_t bytes, int copies);

}  // namespace OrvaBench
