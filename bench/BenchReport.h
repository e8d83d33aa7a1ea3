// One line per measured figure, read by scripts/bench.sh to build the table,
// the plot and bench.json. The human-readable lines of each benchmark stay
// as they are; this adds the machine-readable one.
#pragma once

namespace OrvaBench {

// Prints
//   ORVA-BENCH {"figure":"<figure>","value":<v>,"unit":"<unit>",
//               "reference":"<reference>","reference_value":<r>,"goal":<g>}
// on one line. The ratio is value / reference_value; goal is the largest
// ratio aimed for (a value <= 0 means no goal is set). For figures where
// bigger is better (frames per second) pass the values so that the ratio
// still reads "smaller is better" or state it in the figure's name.
void ReportFigure(const char* figure, double value, const char* unit, const char* reference,
                  double referenceValue, double goal);

}  // namespace OrvaBench
