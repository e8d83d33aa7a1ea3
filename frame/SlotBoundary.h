// No C++ exception may reach the host: a slot whose body can allocate (or
// call anything that throws) runs it through a boundary that turns an
// exhausted allocation into ERR_OUT_OF_MEMORY and any other exception into
// ERR_INVALID_STATE, with a level 1 message of the slot.
//
//   return ORVA_SLOT_BOUNDARY(m_logger, kPaint).Run([&] { return _Paint(canvas); });
#pragma once

#include <climits>
#include <cstdint>
#include <exception>
#include <new>

#include "OrvaResultCodes.h"
#include "frame/LoggerHolder.h"

namespace OrvaMediaAPI::Impl {

class SlotBoundary {
public:
    SlotBoundary(const LoggerHolder& logger, const wchar_t* file, int32_t line, const wchar_t* function)
        : m_logger(logger), m_file(file), m_line(line), m_function(function) {}

    // The body returns the slot's result code.
    template <class Body>
    int32_t Run(Body&& body) const noexcept {
        return Guard(body, kAnswerWithCode);
    }

    // For slots that answer 1 or 0 rather than a code: a failure answers
    // `answer` (a negative code would read as true to the host).
    template <class Body>
    int32_t RunAnswering(int32_t answer, Body&& body) const noexcept {
        return Guard(body, answer);
    }

    // For slots without a result: the failure is only logged.
    template <class Body>
    void RunWithoutResult(Body&& body) const noexcept {
        auto call = [&]() -> int32_t {
            body();
            return 0;
        };
        Guard(call, 0);
    }

private:
    static constexpr int32_t kAnswerWithCode = INT32_MIN;

    template <class Body>
    int32_t Guard(Body& body, int32_t answer) const noexcept {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            return Report(ERR_OUT_OF_MEMORY, nullptr, answer);
        } catch (const std::exception& error) {
            return Report(ERR_INVALID_STATE, error.what(), answer);
        } catch (...) {
            return Report(ERR_INVALID_STATE, nullptr, answer);
        }
    }

    // Logs `code` and returns it (or `answer`); never throws: the message is
    // dropped when not even it can be built.
    int32_t Report(int32_t code, const char* what, int32_t answer) const noexcept;

    const LoggerHolder& m_logger;
    const wchar_t* m_file;
    int32_t m_line;
    const wchar_t* m_function;
};

}  // namespace OrvaMediaAPI::Impl

#define ORVA_SLOT_BOUNDARY(logger, function) \
    ::OrvaMediaAPI::Impl::SlotBoundary((logger), kOrvaSourceFile, __LINE__, (function))
