// The message texts of KWELD: one text per ordinary error code, and the fixed
// texts of the fatal report. All are byte exact.
#pragma once

#include <string_view>

#include "errors/run_error.h"

namespace kweld {

// The 8-character name of the utility's code unit, as the report shows it.
inline constexpr std::string_view kModuleName = "KWELD   ";

// The text of code; a code without a row of its own gives "Unprintable error".
std::string_view ErrorMessage(ErrorCode code);

// Fixed texts of the fatal report and its key prompt.
namespace report_text {
inline constexpr std::string_view kIn = " in ";
inline constexpr std::string_view kLine = "line ";
inline constexpr std::string_view kNoLineNumber = "No line number in ";
inline constexpr std::string_view kModule = "module ";
inline constexpr std::string_view kAtAddress = " at address ";
inline constexpr std::string_view kPressAnyKey =
    "Press any key to return to system";
}  // namespace report_text

}  // namespace kweld
