// How a line read from a file list ends, and so how it is written back.
#pragma once

namespace kweld {

// kCrLf for every line of an ordinary list; an LF list keeps kLf for a line
// that ended with a lone LF, or with nothing at the end of the file.
enum class LineEnd { kCrLf, kLf };

}  // namespace kweld
