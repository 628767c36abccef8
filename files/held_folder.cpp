/*
 * Owns at most one open folder handle at a time.
 */
#include "files/held_folder.h"

namespace kweld {

HeldFolder::~HeldFolder() {
  if (handle_ >= 0) host_.Close(handle_);
}

FileCondition HeldFolder::Open(const std::string& path) {
  if (handle_ >= 0) host_.Close(handle_);
  // Otherwise a failed open could lead to a second close.
  handle_ = -1;
  return host_.OpenFolder(path, handle_);
}

}  // namespace kweld
