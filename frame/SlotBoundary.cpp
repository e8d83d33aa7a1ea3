/*
 * Logs an exception caught by a boundary and picks the slot's answer; a throw while logging is
 * swallowed and the answer still goes out.
 */
#include "frame/SlotBoundary.h"

#include "frame/LogRecord.h"

namespace OrvaMediaAPI::Impl {

int32_t SlotBoundary::Report(int32_t code, const char* what, int32_t answer) const noexcept {
    try {
        LogRecord record(m_logger, LOG_ERROR);
        record.At(m_file, m_line, m_function);
        if (code == ERR_OUT_OF_MEMORY) {
            record << "Out of memory: qr = " << code;
        } else if (what) {
            record << "Unexpected exception (" << what << "): qr = " << code;
        } else {
            record << "Unexpected exception: qr = " << code;
        }
    } catch (...) {
    }
    // INT32_MIN is reserved as the marker, so RunAnswering cannot return it as an answer.
    return answer == kAnswerWithCode ? code : answer;
}

}  // namespace OrvaMediaAPI::Impl
