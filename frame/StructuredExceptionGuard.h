// Runs a step and turns any structured exception raised inside it (an access
// violation, a division by zero, a driver fault) into a result code, the way
// __try/__except(EXCEPTION_EXECUTE_HANDLER) does. Inner handlers still see the
// exception first; only what nobody inside handles ends here.
#pragma once

#include <cstdint>
#include <utility>

namespace OrvaMediaAPI::Impl {

using GuardedStep = int32_t (*)(void* context);

// Returns the step's result, or `resultOnException` when it raised one.
int32_t RunWithStructuredExceptionGuard(GuardedStep step, void* context, int32_t resultOnException);

template <class Step>
int32_t RunGuarded(Step&& step, int32_t resultOnException) {
    auto call = [](void* context) -> int32_t { return (*static_cast<Step*>(context))(); };
    return RunWithStructuredExceptionGuard(call, &step, resultOnException);
}

}  // namespace OrvaMediaAPI::Impl
