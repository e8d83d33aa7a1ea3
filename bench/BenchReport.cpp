/*
 * Prints each figure as one tagged JSON line and flushes it. Strings go in unescaped, so callers
 * must keep quotes and backslashes out of them.
 */
#include "bench/BenchReport.h"

#include <cstdio>

namespace OrvaBench {

void ReportFigure(const char* figure, double value, const char* unit, const char* reference,
                  double referenceValue, double goal) {
    std::printf(
        "ORVA-BENCH {\"figure\":\"%s\",\"value\":%.6g,\"unit\":\"%s\",\"reference\":\"%s\","
        "\"reference_value\":%.6g,\"goal\":%.6g}\n",
        figure, value, unit, reference, referenceValue, goal);
    std::fflush(stdout);
}

}  // namespace OrvaBench
