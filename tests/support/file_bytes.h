// Whole files as bytes, for tests, fuzzers and benchmarks.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kweld::test {

// The bytes of path; throws std::runtime_error when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// The bytes of path, or nothing when there is no such file.
std::optional<std::string> ReadBytesIfAny(const std::filesystem::path& path);
// Makes path hold bytes; throws std::runtime_error when it cannot.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
// The names in folder, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);

}  // namespace kweld::test
