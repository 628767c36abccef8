#include "convert/run_end.h"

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

void Termination::CloseEverything(CallSite site) {
  // A file whose close keeps failing is dropped from the table, which
  // releases its handle.
  while (!files_.empty()) {
    const std::vector<int> before = files_.Numbers();
    try {
      CloseAll(files_, site);
    } catch (const RunError&) {
      if (files_.Numbers() == before) files_.Remove(before.front());
    }
  }
}

void Termination::RestorePending(CallSite site) {
  if (!restore_) return;
  const PendingRestore restore = *restore_;
  restore_.reset();
  try {
    RestoreFile(files_, restore.backup_path, restore.list_path, site);
  } catch (const RunError&) {
  }
}

int ReportFatal(Termination& end, const RunError& error, CallSite site) {
  end.exit_status_ = kStatusFatal;
  end.console_.Flush();
  WriteDirect(end.host_, FatalReportText(error));
  end.CloseEverything(site);
  end.RestorePending(site);
  if (end.key_prompt_) KeyPausePrompt(end.host_);
  return end.exit_status_;
}

int NormalEnd(Termination& end, CallSite site) {
  end.console_.Flush();
  end.CloseEverything(site);
  return end.exit_status_;
}

void KeyPausePrompt(Host& host) {
  WriteDirect(host, kLineEnd);
  WriteDirect(host, report_text::kPressAnyKey);
  host.WaitForKey(kKeyPromptPause);
  WriteDirect(host, kLineEnd);
}

}  // namespace kweld
