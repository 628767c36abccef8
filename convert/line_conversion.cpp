#include "convert/line_conversion.h"

#include "convert/entry_format.h"

namespace kweld {

bool IsEntryLine(TextView line, CallSite site) {
  if (line.empty()) return false;
  const int code = FirstCode(line, site);
  return code >= 33 && code <= 168;
}

ConvertedLine ConvertLine(const Text& line, const CountrySeparators& separators,
                          Text& rewritten) {
  if (!IsEntryLine(line)) return {line, false, {}};
  const EntrySize size = ReformatEntry(line, separators, rewritten);
  const TextView text = rewritten;
  return {text, true, text.substr(size.start, size.length)};
}

}  // namespace kweld
