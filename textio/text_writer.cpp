/*
 * Computes the blank-run rule in 64 bits: 20 blanks from column 70, width 80, end the line, then
 * write 10.
 */
#include "textio/text_writer.h"

#include <algorithm>

namespace kweld {

BlankRun PlanBlankRun(int column, int count, int width) {
  const long long c = column;
  long long target = c + std::max(count, 0) + 1;
  if (target > width) target %= width;
  const long long stop = std::max(target - 1, 0LL);
  if (stop < c) return {true, static_cast<int>(stop)};
  return {false, static_cast<int>(stop - c)};
}

}  // namespace kweld
