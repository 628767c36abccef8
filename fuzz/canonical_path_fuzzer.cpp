// Checks arbitrary names with CanonicalPath. Only 64 and 68 may be raised; a
// name taken apart starts from a host folder unless it begins with two equal
// separators, and its parts hold no separator and no control character, are
// empty only as the last one, and hold a wildcard only as the last one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/file_names.h"
#include "host/posix_host.h"
#include "tests/support/faulty_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > 300) return 0;
  static kweld::PosixHost real;
  static kweld::FaultyHost host(real);
  static const bool prepared = [] {
    host.SetWorkingDirectory("/srv/bbs/files");
    host.SetEnvironment("KWELD_DRIVE_D", "/mnt/cdrom");
    return true;
  }();
  (void)prepared;
  kweld::HostNames names(host);
  const kweld::TextView name(reinterpret_cast<const char*>(data), size);
  kweld::CanonicalName canonical;
  try {
    canonical = kweld::CanonicalPath(names, name);
  } catch (const kweld::RunError& error) {
    if (error.code() != 64 && error.code() != 68) __builtin_trap();
    return 0;
  }
  const bool network = name.size() >= 2 &&
                       (name[0] == '\\' || name[0] == '/') &&
                       name[1] == name[0];
  if (canonical.start.empty() != network) __builtin_trap();
  for (std::size_t i = 0; i < canonical.parts.size(); ++i) {
    const std::string_view part = canonical.parts[i];
    const bool last = i + 1 == canonical.parts.size();
    if (part.empty() && !last) __builtin_trap();
    if (!last && part.find_first_of("*?") != std::string_view::npos) {
      __builtin_trap();
    }
    for (const char c : part) {
      const unsigned char code = static_cast<unsigned char>(c);
      if (c == '\\' || c == '/' || code < 0x20 || code == 0x7F) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
