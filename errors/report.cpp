#include "errors/report.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "errors/messages.h"
#include "textio/file_ops.h"
#include "textio/file_writer.h"

namespace kweld {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void WriteDirect(Host& host, std::string_view bytes) {
  host.WriteConsole(bytes.data(), bytes.size());
}

void AppendHex4(std::string& out, std::uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", value);
  out += digits;
}

// Closes every open file at the end of a run. A failure is ignored and the
// files not yet closed are still released: a file whose close keeps failing
// is dropped from the table, which releases its handle.
void CloseEverything(OpenFileTable& files, CallSite site) {
  while (!files.empty()) {
    const std::vector<int> before = files.Numbers();
    try {
      CloseAll(files, site);
    } catch (const RunError&) {
      if (files.Numbers() == before) files.Remove(before.front());
    }
  }
}

// Puts the backup back over a partly written list; when that fails too, the
// backup stays where it is.
void RestorePending(Termination& end, CallSite site) {
  if (!end.restore) return;
  const PendingRestore restore = *end.restore;
  end.restore.reset();
  try {
    RestoreFile(end.files, restore.backup_path, restore.list_path, site);
  } catch (const RunError&) {
  }
}

}  // namespace

std::string FatalReportText(const RunError& error) {
  std::string report(kLineEnd);
  report += ErrorMessage(error.code());
  report += report_text::kIn;
  report += report_text::kLine;
  report += report_text::kNoLineNumber;
  report += report_text::kModule;
  report += kModuleName;
  report += report_text::kAtAddress;
  AppendHex4(report, error.address().unit);
  report += ':';
  AppendHex4(report, error.address().position);
  report += kLineEnd;
  return report;
}

int ReportFatal(Termination& end, const RunError& error, CallSite site) {
  end.exit_status = kStatusFatal;
  WriteDirect(end.host, FatalReportText(error));
  CloseEverything(end.files, site);
  RestorePending(end, site);
  if (end.key_prompt) KeyPausePrompt(end.host);
  return end.exit_status;
}

int NormalEnd(Termination& end, CallSite site) {
  CloseEverything(end.files, site);
  return end.exit_status;
}

void KeyPausePrompt(Host& host) {
  WriteDirect(host, kLineEnd);
  WriteDirect(host, report_text::kPressAnyKey);
  host.WaitForKey(kKeyPromptPause);
  WriteDirect(host, kLineEnd);
}

}  // namespace kweld
