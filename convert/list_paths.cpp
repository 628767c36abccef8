/*
 * Cuts the list path out of a command text and builds the backup path beside it; both work on the
 * text alone and look at no file.
 */
#include "convert/list_paths.h"

#include <cstddef>

#include "errors/error_codes.h"

namespace kweld {

Text ListPathFor(TextView command_text, TextView typed) {
  TextView list_path = command_text;
  if (RightPart(command_text, 2) == kRemoveSwitch) list_path.remove_suffix(2);
  // In "A.LST  /E" the switch is gone by now, last is 4 and five characters are kept; blanks alone
  // give an empty path.
  const std::size_t last = list_path.find_last_not_of(' ');
  // The typed text has every character where the command text has it.
  return Text(typed.substr(0, last == TextView::npos ? 0 : last + 1));
}

Text BackupPathFor(TextView list_path, CallSite site) {
  if (list_path.empty()) {
    Raise(kIllegalFunctionCall, site, {{}, {}, 0, "no list path"});
  }
  int folder_length = 0;
  const std::size_t last_separator = list_path.find_last_of("\\/");
  if (last_separator != TextView::npos) {
    folder_length = static_cast<int>(last_separator) + 1;
  } else if (list_path.size() >= 2 && list_path[1] == ':') {
    folder_length = 2;
  }
  return JoinText(LeftPart(list_path, folder_length, site), kBackupName, site);
}

}  // namespace kweld
