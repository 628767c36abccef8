// A file system that makes no hard links, for tests of what a run does
// there: an image file in a temporary folder, made by the kind's mkfs,
// attached to a loop device and mounted through FUSE, as USB disks and SD
// cards are used from Linux. Needs root, /dev/fuse, loop devices and the
// kind's packages (exfatprogs and exfat-fuse; dosfstools and fusefat).
//
//   FuseImage disk(FuseImage::Kind::kExfat, 64);
//   if (!disk.ok()) GTEST_SKIP() << disk.why_not();
//   TempFolder folder = TempFolder::Under(disk.path());
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace kweld::test {

class FuseImage {
 public:
  enum class Kind {
    kExfat,  // exFAT: no links, no owners; fchown to the mount's owner works
    kFat,    // FAT through fusefat: fchown and fchmod answer ENOSYS
  };

  // Makes and mounts an image of megabytes MiB; ok() tells whether it
  // worked, why_not() why not.
  FuseImage(Kind kind, int megabytes);
  ~FuseImage();  // unmounts and detaches
  FuseImage(const FuseImage&) = delete;
  FuseImage& operator=(const FuseImage&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  // The mounted file system's root.
  const std::filesystem::path& path() const { return mount_point_; }
  // What the kind is called in test messages.
  static const char* Name(Kind kind);

 private:
  TempFolder folder_;  // holds the image and the mount point
  std::filesystem::path mount_point_;
  std::string loop_device_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace kweld::test
