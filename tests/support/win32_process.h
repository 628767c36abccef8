// Starting and waiting for a process on Windows, for the end-to-end tests
// there: its words, its folder and its whole environment given, standard
// input on NUL, standard output and error read through pipes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kweld::test {

struct Win32Run {
  std::string output;        // every byte written to standard output
  std::string errors;        // every byte written to standard error
  unsigned long status = 0;  // the exit code
  bool timed_out = false;
};

// Runs program with the arguments (each quoted as CommandLineToArgvW splits
// them back, given in UTF-8) in folder with exactly environment; ends it by
// TerminateProcess after time_limit. With append_output, standard output
// is appended to that file, as `>>FILE` does, rather than read.
Win32Run RunWin32Process(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder,
                         const std::vector<std::string>& environment,
                         std::chrono::seconds time_limit,
                         const std::filesystem::path& append_output = {});

}  // namespace kweld::test
