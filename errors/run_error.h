// The one failure channel of KWELD: every failing operation raises a RunError
// carrying its ErrorCode and the FaultAddress of the place in the utility's
// logic that invoked it. Only the rename trap and the fatal report catch it.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace kweld {

// A numbered failure; the ordinary codes lie below 256 (see messages.h).
using ErrorCode = std::uint16_t;

// Where a failing operation was invoked: the code unit (one value for the
// whole run) and a position of its own for every call site.
struct FaultAddress {
  std::uint16_t unit = 0;
  std::uint16_t position = 0;
  friend bool operator==(const FaultAddress&, const FaultAddress&) = default;
};

// The call site of an operation. Public operations take it as their last
// parameter, defaulted to CallSite::Here(), so a call from the utility's
// logic records its own place; an operation that calls another passes its
// own site on, so the outermost call is the one named in a report.
class CallSite {
 public:
  // The compiler fills in the place of the call as a default argument. The
  // column is left out: the compilers count it from different tokens.
  static constexpr CallSite Here(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return CallSite(file, line);
  }
  // The unit and position this call site stands for in a report.
  FaultAddress Address() const { return AddressAt(file_, line_); }

  // The address of line in file: the unit, and the position folded from the
  // file's last path component and the line. The same place always gives the
  // same position, whatever the compiler and the build folder.
  static FaultAddress AddressAt(const char* file, unsigned line);

 private:
  constexpr CallSite(const char* file, unsigned line)
      : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

// The unit shown in every FaultAddress of a run.
inline constexpr std::uint16_t kCodeUnit = 0x1A2B;

// Why an operation failed, for the line a report adds on standard error:
// the file it was about, what was being done to it, and the host's errno, or
// for a failure KWELD finds itself (error_number 0) its own reason. A part
// left empty is filled from what the run was doing.
struct FailureCause {
  std::string path;
  std::string doing;
  int error_number = 0;
  std::string reason;
};

class RunError : public std::exception {
 public:
  RunError(ErrorCode code, CallSite site)
      : code_(code), address_(site.Address()) {}
  RunError(ErrorCode code, FaultAddress address)
      : code_(code), address_(address) {}
  RunError(ErrorCode code, CallSite site, FailureCause cause)
      : code_(code),
        address_(site.Address()),
        cause_(std::make_shared<const FailureCause>(std::move(cause))) {}

  ErrorCode code() const { return code_; }
  FaultAddress address() const { return address_; }
  // The cause the raising operation gave, or nullptr.
  const FailureCause* cause() const { return cause_.get(); }
  const char* what() const noexcept override { return "KWELD run error"; }

 private:
  ErrorCode code_;
  FaultAddress address_;
  // Shared, so that copying the error never throws.
  std::shared_ptr<const FailureCause> cause_;
};

// Raises code at site; never returns.
[[noreturn]] void Raise(ErrorCode code, CallSite site);
// The same with the cause of the failure.
[[noreturn]] void Raise(ErrorCode code, CallSite site, FailureCause cause);

}  // namespace kweld
