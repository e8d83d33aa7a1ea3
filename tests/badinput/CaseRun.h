// Many random cases of one category from a fixed seed, in one process.
//
// Every case draws from its own generator, seeded from the run's seed, the
// category and the case's index, so one case can be replayed alone:
//   ORVA_BADINPUT_SEED=<seed> ORVA_BADINPUT_CASE=<index> test_badinput.exe --gtest_filter=BadInput.<category>
// The seed is printed when the run starts; a case that fails prints its
// index, seed and parameters. A case that crashes (a guard page hit) or ends
// the process through the host's fatal-error hook prints the same before the
// process goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <map>
#include <string>

namespace BadInput {

// splitmix64: small, fast and the same on every compiler.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next();
    // Uniform in lo..hi (both included).
    int32_t Between(int32_t lo, int32_t hi);
    // True with probability percent / 100.
    bool Percent(int percent);
    template <class T, size_t N>
    const T& Pick(const T (&values)[N]) {
        return values[Next() % N];
    }

private:
    uint64_t m_state;
};

class CaseRun {
public:
    // `count` cases of `category` (the test's name).
    CaseRun(const char* category, int count);
    CaseRun(const CaseRun&) = delete;
    CaseRun& operator=(const CaseRun&) = delete;
    ~CaseRun();

    // Runs body(random) for each case; stops at the first case that fails.
    template <class Body>
    void Run(Body body) {
        for (int index = First(); index < End(); ++index) {
            Random random(Begin(index));
            try {
                body(random);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "C++ exception: " << e.what();
            }
            if (!Finish()) break;
        }
    }

    // What the current case is; shown when it fails or crashes. Call again
    // as the case goes on (the last text is the one shown).
    void Describe(const std::string& text);
    int Cases() const { return m_ran; }
    // Counts how the current case ended ("refused", "converted"); the
    // counts are printed with the run's time.
    void Tally(const std::string& outcome) { ++m_outcomes[outcome]; }
    int Count(const std::string& outcome) const;
    // Whether one case is replayed alone (the counts then say nothing).
    bool Replaying() const;
    int Index() const { return m_index; }
    // A generator for what several cases share (a stream, a window), so
    // that a case replayed alone meets the same: key it by the group.
    Random Shared(int key) const;

private:
    int First() const;
    int End() const;
    uint64_t Begin(int index);
    bool Finish();

    std::string m_category;
    int m_count;
    int m_index = 0;
    int m_ran = 0;
    uint64_t m_caseSeed = 0;
    uint64_t m_started = 0;
    std::map<std::string, int> m_outcomes;
};

// printf into a std::string, for case descriptions.
std::string Text(const char* format, ...);

}  // namespace BadInput
