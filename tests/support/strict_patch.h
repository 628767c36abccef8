// A unified diff applied by the letter, for tests and fuzzers: stricter than
// patch, which would find a hunk that stands a few lines off.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kweld::test {

// The text cut at LF, each line with its LF.
inline std::vector<std::string> LfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t lf = text.find('\n', from);
    const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(from, end - from));
    from = end;
  }
  return lines;
}

// old with diff, a diff of one file headed name, applied by the letter:
// every hunk must stand at the line its header names, in order, with its
// context and removed lines exactly there. Nothing when it does not apply so.
inline std::optional<std::string> ApplyStrictly(const std::string& old,
                                                const std::string& diff,
                                                const std::string& name) {
  const std::vector<std::string> old_lines = LfLines(old);
  const std::vector<std::string> lines = LfLines(diff);
  if (lines.empty()) return old;
  if (lines.size() < 2 || lines[0] != "--- " + name + "\n" ||
      lines[1] != "+++ " + name + "\n") {
    return std::nullopt;
  }
  std::string result;
  long copied = 0;  // old lines dealt with
  long result_lines = 0;
  std::size_t i = 2;
  while (i < lines.size()) {
    long old_start = 0, old_count = 1, new_start = 0, new_count = 1;
    std::istringstream header(lines[i++]);
    std::string at;
    char minus = 0, plus = 0;
    header >> at >> minus >> old_start;
    if (header.peek() == ',') header.ignore() >> old_count;
    header >> plus >> new_start;
    if (header.peek() == ',') header.ignore() >> new_count;
    if (at != "@@" || minus != '-' || plus != '+') return std::nullopt;
    // The body: each line with its kind; a marker takes the LF off the line
    // before it.
    std::vector<std::pair<char, std::string>> body;
    for (; i < lines.size() && lines[i][0] != '@'; ++i) {
      if (lines[i][0] == '\\') {
        if (body.empty() || body.back().second.back() != '\n') {
          return std::nullopt;
        }
        body.back().second.pop_back();
      } else {
        body.emplace_back(lines[i][0], lines[i].substr(1));
      }
    }
    std::vector<std::string> removed;
    std::vector<std::string> added;
    for (const auto& [kind, line] : body) {
      if (kind == ' ' || kind == '-') removed.push_back(line);
      if (kind == ' ' || kind == '+') added.push_back(line);
    }
    const long first = old_count == 0 ? old_start : old_start - 1;
    const long new_first = new_count == 0 ? new_start : new_start - 1;
    if (first < copied || static_cast<long>(removed.size()) != old_count ||
        static_cast<long>(added.size()) != new_count ||
        first + old_count > static_cast<long>(old_lines.size())) {
      return std::nullopt;
    }
    for (; copied < first; ++copied, ++result_lines)
      result += old_lines[copied];
    if (result_lines != new_first) return std::nullopt;
    for (const std::string& line : removed) {
      if (old_lines[copied++] != line) return std::nullopt;
    }
    for (const std::string& line : added) result += line;
    result_lines += new_count;
  }
  for (; copied < static_cast<long>(old_lines.size()); ++copied) {
    result += old_lines[copied];
  }
  return result;
}

}  // namespace kweld::test
