// The message texts of KWELD: one text per ordinary error code, and the fixed
// texts of the fatal report and of the start-up checks. All are byte exact.
#pragma once

#include <string_view>

#include "errors/run_error.h"

namespace kweld {

// The 8-character name of the utility's code unit, as the report shows it.
inline constexpr std::string_view kModuleName = "KWELD   ";

// The text of code; a code without a row of its own gives "Unprintable error".
std::string_view ErrorMessage(ErrorCode code);

// Fixed texts of the report and of the end of a run.
namespace report_text {
inline constexpr std::string_view kIn = " in ";
inline constexpr std::string_view kLine = "line ";
inline constexpr std::string_view kNoLineNumber = "No line number in ";
inline constexpr std::string_view kOf = " of ";
inline constexpr std::string_view kModule = "module ";
inline constexpr std::string_view kAtAddress = " at address ";
inline constexpr std::string_view kPressAnyKey =
    "Press any key to return to system";
inline constexpr std::string_view kBreak = "*Break*";
inline constexpr std::string_view kRedoFromStart = "Redo from start";
inline constexpr std::string_view kBytesFree = "Bytes free";
inline constexpr std::string_view kStop = "STOP";
}  // namespace report_text

// Start-up texts: each follows CR LF and kRunTimeError; the number and its
// text are separated by CR LF.
namespace startup_text {
inline constexpr std::string_view kRunTimeError = "run-time error ";
inline constexpr std::string_view kR6004 = "R6004";
inline constexpr std::string_view kR6004Text =
    "- MS-DOS 2.10 or later required";  // no line break after it
inline constexpr std::string_view kR6002 = "R6002";
inline constexpr std::string_view kR6002Text = "- floating point not loaded";
}  // namespace startup_text

}  // namespace kweld
