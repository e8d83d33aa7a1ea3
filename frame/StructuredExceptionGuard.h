// Runs a step and turns any structured exception raised inside it (an access
// violation, a division by zero, a driver fault) into a result code, the way
// __try/__except(EXCEPTION_EXECUTE_HANDLER) does. Inner handlers still see the
// exception first; only what nobody inside handles ends here.
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

namespace OrvaMediaAPI::Impl {

using GuardedStep = int32_t (*)(void* context);

// Returns the step's result, or `resultOnException` when it raised one.
int32_t RunWithStructuredExceptionGuard(GuardedStep step, void* context, int32_t resultOnException);

// A C++ exception is not the guard's: the guard would take it like any other
// (both runtimes throw through the system's dispatcher), so it is caught
// inside and thrown again past the guard, for the caller's slot boundary.
template <class Step>
int32_t RunGuarded(Step&& step, int32_t resultOnException) {
    std::exception_ptr thrown;
    auto caught = [&]() -> int32_t {
        try {
            return step();
        } catch (...) {
            thrown = std::current_exception();
            return resultOnException;
        }
    };
    auto call = [](void* context) -> int32_t { return (*static_cast<decltype(caught)*>(context))(); };
    const int32_t result = RunWithStructuredExceptionGuard(call, &caught, resultOnException);
    if (thrown) std::rethrow_exception(thrown);
    return result;
}

}  // namespace OrvaMediaAPI::Impl
