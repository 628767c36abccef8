// What a run writes to standard error besides its warnings, for tests that
// look at the rest; shared by the Unix and the Windows end-to-end tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kweld::test {

// Standard error less the warnings of a run ("...: warning: ..." and the
// count of those not shown).
inline std::string WithoutWarnings(const std::string& errors) {
  std::string kept;
  for (std::size_t from = 0; from < errors.size();) {
    std::size_t end = errors.find('\n', from);
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string_view line(errors.data() + from, end - from);
    if (line.find(": warning: ") == std::string_view::npos &&
        !line.ends_with(" not shown\n")) {
      kept += line;
    }
    from = end;
  }
  return kept;
}

}  // namespace kweld::test
