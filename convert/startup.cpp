#include "convert/startup.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kweld {

namespace {

constexpr std::string_view kNo87 = "NO87=";
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The value of the first environment entry "NO87=...", its leading blanks
// removed; nothing when there is none or the value is blank.
std::optional<std::string> No87Value(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (!entry.starts_with(kNo87)) continue;
    const std::size_t from = entry.find_first_not_of(' ', kNo87.size());
    if (from == std::string::npos) return std::nullopt;
    return entry.substr(from);
  }
  return std::nullopt;
}

}  // namespace

CountrySeparators HostSeparators(Host& host) {
  // Without an answer from the host both separators keep their defaults.
  LocaleSeparators given;
  if (!host.NumericSeparators(given)) return CountrySeparators{};
  return CountrySeparatorsOf(given.thousands, given.decimal);
}

StartupState StartupCheck(Host& host) {
  host.PrepareProcess();
  // The system version and the floating-point support always pass here: the
  // host has both, so neither start-up message can appear.
  if (std::optional<std::string> no87 = No87Value(host.EnvironmentEntries())) {
    *no87 += "\r\n";
    host.WriteConsole(no87->data(), no87->size());
  }
  StartupState state;
  state.separators = HostSeparators(host);
  host.IgnoreInterrupts();
  state.input_terminal = host.IsTerminal(kStandardInput);
  state.output_terminal = host.IsTerminal(kStandardOutput);
  return state;
}

}  // namespace kweld
