// Checks arbitrary names with CanonicalPath. Only 64 and 68 may be raised;
// a path given back is at most 129 characters, starts with a drive, ":" and
// a separator, or, for a name that begins with two equal separators, with the
// first of them; it holds no a to z and no refused character.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/faulty_host.h"
#include "textio/file_names.h"
#include "textio/posix_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > 300) return 0;
  static kweld::PosixHost real;
  static kweld::FaultyHost host = [] {
    kweld::FaultyHost made(real);
    made.SetWorkingDirectory("/srv/bbs/files");
    made.SetEnvironment("KWELD_DRIVE_D", "/mnt/cdrom");
    return made;
  }();
  kweld::HostNames names(host);
  const kweld::TextView name(reinterpret_cast<const char*>(data), size);
  kweld::CanonicalName canonical;
  try {
    canonical = kweld::CanonicalPath(names, name);
  } catch (const kweld::RunError& error) {
    if (error.code() != 64 && error.code() != 68) __builtin_trap();
    return 0;
  }
  const std::string_view path = canonical.path;
  if (path.size() > kweld::kMaxPathLength) __builtin_trap();
  const bool drive = path.size() >= 3 && path[0] >= 'A' && path[0] <= 'Z' &&
                     path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  // A name that begins with two equal separators keeps at least the first;
  // a ".." may take the part between the two away.
  const bool leading_pair = name.size() >= 2 &&
                            (name[0] == '\\' || name[0] == '/') &&
                            name[1] == name[0];
  const bool two_separators =
      leading_pair && !path.empty() && path[0] == name[0];
  if (!drive && !two_separators) __builtin_trap();
  for (char c : path) {
    if (c >= 'a' && c <= 'z') __builtin_trap();
    if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    if (std::string_view("\"+,;<=>[]|").find(c) != std::string_view::npos) {
      __builtin_trap();
    }
  }
  return 0;
}
