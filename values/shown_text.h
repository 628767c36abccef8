// Bytes from a list or a path as KWELD shows them in its own lines on
// standard output and standard error, so that no control byte reaches a
// terminal raw and every byte can be told from what the line says.
#pragma once

#include <string>
#include <string_view>

namespace kweld {

// Printable ASCII (20h to 7Eh) as it is; every other byte, the double quote
// and the backslash as \xHH, in upper-case hexadecimal.
std::string Shown(std::string_view bytes);

// A file name as the header lines of a unified diff give it, the way diff
// writes and patch reads them: as it is when it holds only printable ASCII
// other than the blank, the double quote and the backslash; otherwise in
// double quotes, with \a \b \t \n \v \f \r \" \\ for those bytes and every
// other byte outside 20h to 7Eh as a backslash and three octal digits.
std::string QuotedForDiff(std::string_view name);

}  // namespace kweld
