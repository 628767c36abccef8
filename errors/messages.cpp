/*
 * Turns an error code into its message by searching a constant table from the top. A code that no
 * row holds falls through to the text that row 255 also has, so a caller has no failure to check
 * for. The views point at string literals and stay valid for the whole run.
 */
#include "errors/messages.h"

#include <array>
#include <utility>

namespace kweld {

namespace {

// Kept a plain aggregate, so that the table can be built at compile time and std::array deduces
// its length: a new row needs no count changed.
struct MessageRow {
  ErrorCode code;
  std::string_view text;
};

// The message table of the ordinary codes.
constexpr std::array kMessageTable = {
    MessageRow{2, "Syntax error"},
    MessageRow{3, "RETURN without GOSUB"},
    MessageRow{4, "Out of DATA"},
    MessageRow{5, "Illegal function call"},
    MessageRow{6, "Overflow"},
    MessageRow{7, "Out of memory"},
    MessageRow{9, "Subscript out of range"},
    MessageRow{10, "Duplicate definition"},
    MessageRow{11, "Division by zero"},
    MessageRow{13, "Type mismatch"},
    MessageRow{14, "Out of string space"},
    MessageRow{16, "String formula too complex"},
    MessageRow{19, "No RESUME"},
    MessageRow{20, "RESUME without error"},
    MessageRow{24, "Device timeout"},
    MessageRow{25, "Device fault"},
    MessageRow{27, "Out of paper"},
    MessageRow{40, "Variable required"},
    MessageRow{50, "FIELD overflow"},
    MessageRow{51, "Internal error"},
    MessageRow{52, "Bad file name or number"},
    MessageRow{53, "File not found"},
    MessageRow{54, "Bad file mode"},
    MessageRow{55, "File already open"},
    MessageRow{56, "FIELD statement active"},
    MessageRow{57, "Device I/O error"},
    MessageRow{58, "File already exists"},
    MessageRow{59, "Bad record length"},
    MessageRow{61, "Disk full"},
    MessageRow{62, "Input past end of file"},
    MessageRow{63, "Bad record number"},
    MessageRow{64, "Bad file name"},
    MessageRow{67, "Too many files"},
    MessageRow{68, "Device unavailable"},
    MessageRow{69, "Communication-buffer overflow"},
    MessageRow{70, "Permission denied"},
    MessageRow{71, "Disk not ready"},
    MessageRow{72, "Disk-media error"},
    MessageRow{73, "Feature unavailable"},
    MessageRow{74, "Rename across disks"},
    MessageRow{75, "Path/File access error"},
    MessageRow{76, "Path not found"},
    MessageRow{80, "Feature removed"},
    MessageRow{255, "Unprintable error"},
};

}  // namespace

// The search needs neither sorted nor contiguous codes: 13 gives "Type mismatch", while 12, in a
// gap, matches no row. Were a code entered twice, the upper row would win.
std::string_view ErrorMessage(ErrorCode code) {
  for (const MessageRow& row : kMessageTable) {
    if (row.code == code) return row.text;
  }
  // Codes above 255 end here too, kRunRefused (256) among them.
  return "Unprintable error";
}

}  // namespace kweld
