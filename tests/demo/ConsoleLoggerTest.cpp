/*
 * Checks that a logger enables message levels from 1 up to the one it was created with, 0 enabling
 * none, and that its counters lose nothing when four threads write at once. Loggers are given back
 * through ReleaseLoggerRef rather than deleted.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ILogger.h"
#include "demo/ConsoleLogger.h"

namespace OrvaDemo {
namespace {

TEST(ConsoleLogger, TakesMessagesUpToItsLevel) {
    ConsoleLogger* logger = ConsoleLogger::Create(2);
    EXPECT_TRUE(logger->IsEnabled(1));
    EXPECT_TRUE(logger->IsEnabled(2));
    EXPECT_FALSE(logger->IsEnabled(3));
    ConsoleLogger* silent = ConsoleLogger::Create(0);
    EXPECT_FALSE(silent->IsEnabled(1));
    OrvaPlayer::Common::ReleaseLoggerRef(silent);
    OrvaPlayer::Common::ReleaseLoggerRef(logger);
}

// Both threads of the player log; every message is counted once, errors
// (level 1) apart.
TEST(ConsoleLogger, CountsMessagesAndErrorsFromSeveralThreads) {
    ConsoleLogger* logger = ConsoleLogger::Create(3);
    logger->SetEcho(false);
    constexpr int kPerThread = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) logger->Write(1 + i % 3, L"file", i, L"function", L"text");
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(logger->MessageCount(), 4u * kPerThread);
    // Level 1 falls on i = 0, 3, ..., 4998, which is 1667 of 5000 messages, so the division rounds
    // up: 5002 / 3 = 1667. Four threads make 6668 errors.
    EXPECT_EQ(logger->ErrorCount(), 4u * ((kPerThread + 2) / 3));
    OrvaPlayer::Common::ReleaseLoggerRef(logger);
}

}  // namespace
}  // namespace OrvaDemo
