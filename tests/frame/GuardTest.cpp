/*
 * Tests two guards: one ends the process when an argument condition fails, the other runs a step
 * and turns a hardware or raised fault into a result code the caller chose. C++ exceptions are
 * left out of that translation and reach the caller unless the step catches them itself.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "OrvaResultCodes.h"
#include "frame/ArgumentGuard.h"
#include "frame/StructuredExceptionGuard.h"

using namespace OrvaMediaAPI;
using namespace OrvaMediaAPI::Impl;

namespace {

ORVA_SOURCE_FILE(L"GuardTest");
// The guard sits three lines below this one, and the death test expects that number in the
// message. Adding or removing a line between here and the guard, even a comment, means changing
// the 3.
constexpr int kGuardLine = __LINE__ + 3;

int32_t GuardedOperation(void** out) {
    ORVA_GUARD(out != nullptr && *out == nullptr, L"OrvaMediaAPI::Impl::GuardTest::CreateInstance");
    return 0;
}

TEST(ArgumentGuardDeathTest, ReportsFileLineAndFunctionAndDoesNotContinue) {
    // Points at itself merely to be non-null, which makes the *out == nullptr half of the
    // condition fail.
    void* existing = &existing;
    // The pattern is a regular expression, so the parentheses around the line number are escaped.
    const std::string expected = "OnFatalError: GuardTest\\(" + std::to_string(kGuardLine) +
                                 "\\): OrvaMediaAPI::Impl::GuardTest::CreateInstance";
    // If the guard returned, the child would exit with 0 instead of 3 and the test would fail.
    EXPECT_EXIT(
        {
            GuardedOperation(&existing);
            fprintf(stderr, "continued after the guard\n");
            exit(0);
        },
        ::testing::ExitedWithCode(3), expected);
}

TEST(ArgumentGuard, PassesWhenTheConditionHolds) {
    void* empty = nullptr;
    EXPECT_EQ(GuardedOperation(&empty), 0);
}

// volatile stops the compiler from folding the division, so a zero divisor faults at run time.
int DivideBy(volatile int divisor) { return 100 / divisor; }

TEST(StructuredExceptionGuard, TurnsFaultsIntoTheGivenCode) {
    EXPECT_EQ(RunGuarded([] { return 7; }, ERR_DEVICE_EXCEPTION), 7);
    EXPECT_EQ(RunGuarded([] { return ERR_DEVICE_CREATE; }, ERR_DEVICE_EXCEPTION), ERR_DEVICE_CREATE);
    EXPECT_EQ(RunGuarded(
                  [] {
                      *static_cast<volatile int*>(nullptr) = 1;
                      return 0;
                  },
                  ERR_DEVICE_EXCEPTION),
              ERR_DEVICE_EXCEPTION);
    EXPECT_EQ(RunGuarded([] { return DivideBy(0); }, ERR_EXCEPTION), ERR_EXCEPTION);
    EXPECT_EQ(RunGuarded(
                  [] {
                      RaiseException(0xE0001234, 0, 0, nullptr);
                      return 0;
                  },
                  ERR_EXCEPTION),
              ERR_EXCEPTION);
}

TEST(StructuredExceptionGuard, LeavesHandledExceptionsToInnerHandlers) {
    // A C++ exception caught inside the step is not the guard's business.
    int32_t result = RunGuarded(
        [] {
            try {
                throw std::runtime_error("inner");
            } catch (const std::exception&) {
                return 11;
            }
        },
        ERR_EXCEPTION);
    EXPECT_EQ(result, 11);
}

TEST(StructuredExceptionGuard, PassesUncaughtCppExceptionsOnToTheCaller) {
    // The return type is spelled out because a lambda that only throws would deduce void.
    EXPECT_THROW(RunGuarded([]() -> int32_t { throw std::bad_alloc(); }, ERR_DEVICE_EXCEPTION), std::bad_alloc);
    EXPECT_THROW(RunGuarded([]() -> int32_t { throw std::runtime_error("step"); }, ERR_EXCEPTION), std::runtime_error);
    // The guard still works after one went past it.
    EXPECT_EQ(RunGuarded([] { return DivideBy(0); }, ERR_EXCEPTION), ERR_EXCEPTION);
}

TEST(StructuredExceptionGuard, WorksAgainAfterAFaultAndNests) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RunGuarded(
                      [] {
                          *static_cast<volatile int*>(nullptr) = 1;
                          return 0;
                      },
                      ERR_EXCEPTION),
                  ERR_EXCEPTION);
    }
    int32_t outer = RunGuarded(
        [] {
            // The inner guard consumes the fault and yields -1, so the outer step returns 5;
            // ERR_EXCEPTION would mean that the outer guard had caught it.
            int32_t inner = RunGuarded([] { return DivideBy(0); }, -1);
            return inner == -1 ? 5 : 6;
        },
        ERR_EXCEPTION);
    EXPECT_EQ(outer, 5);
}

}  // namespace
