// A host folder held open for the steps a file operation takes in it: every
// step then names its file by the folder's handle and the file's own name,
// so that the folder's path is resolved once.
#pragma once

#include <string>

#include "host/host.h"

namespace kweld {

class HeldFolder {
 public:
  explicit HeldFolder(Host& host) : host_(host) {}
  ~HeldFolder();  // closes the folder; never throws
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Opens the host folder path; the host's condition when it cannot.
  FileCondition Open(const std::string& path);
  HostHandle handle() const { return handle_; }

 private:
  Host& host_;
  HostHandle handle_ = -1;
};

}  // namespace kweld
