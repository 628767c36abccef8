/*
 * Reads and writes whole files in binary mode, so line ends and zero bytes pass unchanged, and
 * lists a folder's names.
 */
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace kweld::test {

std::optional<std::string> ReadBytesIfAny(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // For an empty file this sets failbit on bytes, but str() still gives an empty string, which
  // differs from nullopt.
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::optional<std::string> bytes = ReadBytesIfAny(path);
  if (!bytes) throw std::runtime_error("cannot read " + path.string());
  return std::move(*bytes);
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no specified order, so tests need the sort to compare
  // lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kweld::test
