/*
 * Times a run of memcpy calls from one source buffer into rotating targets and returns the mean
 * seconds per call.
 */
#include "bench/MemcpyReference.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace OrvaBench {

double MemcpySeconds(size_t bytes, int copies) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> source(bytes, 7);
    std::vector<std::vector<uint8_t>> targets(16, std::vector<uint8_t>(bytes, 1));
    for (auto& target : targets) std::memcpy(target.data(), source.data(), bytes);
    const Clock::time_point start = Clock::now();
    // Copy 16 returns to target 0, so a buffer is rewritten only after the 15 others.
    for (int i = 0; i < copies; ++i) std::memcpy(targets[size_t(i) % targets.size()].data(), source.data(), bytes);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / copies;
    // Storing a copied byte in a volatile makes the copies' result observable.
    volatile uint8_t keep = targets[0][bytes / 2];
    (void)keep;
    return seconds;
}

}  // namespace OrvaBench
