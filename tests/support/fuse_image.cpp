/*
 * Builds a throwaway exFAT or FAT volume: a file is sized, formatted, attached to a loop device
 * and mounted by a FUSE program. The constructor stops at the first step that fails, leaving
 * mounted_ false and the reason in why_not_. The destructor reads mounted_ and loop_device_ to see
 * what there is to undo, and unmounts before it detaches. The outside programs are started by Run
 * without a shell, and their output goes into the reasons or names the loop device.
 */
#include "tests/support/fuse_image.h"

#include <fcntl.h>
#if HAVE_UMOUNT2
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace kweld::test {

namespace fs = std::filesystem;

namespace {

// The programs looked for, in the folders root has on its path.
const char* const kProgramFolders[] = {"/usr/sbin", "/usr/bin", "/sbin",
                                       "/bin"};

// The first executable match in folder order wins; an empty string means that none was found.
std::string Program(const std::string& name) {
  for (const char* folder : kProgramFolders) {
    const std::string path = std::string(folder) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Runs words (the first a program's path) with standard input on /dev/null;
// output gets what it writes to standard output and error. True when it
// exits with 0.
bool Run(const std::vector<std::string>& words, std::string& output) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::dup2(pipe_ends[1], 1);
    ::dup2(pipe_ends[1], 2);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    std::vector<char*> argv;
    for (const std::string& word : words) {
      // execv wants pointers to non-const char but does not change the text, and words outlives
      // the call.
      argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  output.clear();
  char buffer[512];
  // The read gives 0 only when every copy of the write end is closed, which is why the parent
  // closes its own first. Reading before waitpid keeps a child with much output from blocking on a
  // full pipe.
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal counts as failed, and so does one whose execv failed, which exits
  // with 127.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The device number of path, or 0.
dev_t DeviceOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

}  // namespace

const char* FuseImage::Name(Kind kind) {
  return kind == Kind::kExfat ? "exFAT" : "FAT";
}

FuseImage::FuseImage(Kind kind, int megabytes)
    : mount_point_(folder_ / "mount") {
  const bool exfat = kind == Kind::kExfat;
  const std::string mkfs = Program(exfat ? "mkfs.exfat" : "mkfs.fat");
  const std::string mounter = Program(exfat ? "mount.exfat-fuse" : "fusefat");
  const std::string losetup = Program("losetup");
#if !HAVE_UMOUNT2
  (void)megabytes;
  why_not_ = "no loop devices or FUSE mounts on this host";
  return;
#endif
  if (::geteuid() != 0) {
    why_not_ = "a loop device and a FUSE mount need root";
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_not_ = "no FUSE here: /dev/fuse cannot be opened";
    return;
  }
  if (mkfs.empty() || mounter.empty() || losetup.empty()) {
    why_not_ = exfat ? "exfatprogs, exfat-fuse or losetup is not installed"
                     : "dosfstools, fusefat or losetup is not installed";
    return;
  }
  const fs::path image = folder_ / "image";
  std::error_code error;
  fs::create_directory(mount_point_, error);
  std::string output;
  // The shift turns MiB into bytes: 64 becomes 67108864. ftruncate sets that length without
  // writing any data.
  const int file = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  const bool sized =
      file >= 0 && ::ftruncate(file, static_cast<off_t>(megabytes) << 20) == 0;
  if (file >= 0) ::close(file);
  if (!sized || !Run({mkfs, image.string()}, output)) {
    why_not_ = "cannot make the image: " + output;
    return;
  }
  if (!Run({losetup, "--find", "--show", image.string()}, output)) {
    why_not_ = "no loop device for the image: " + output;
    return;
  }
  // losetup prints the device's path and a newline, which is cut off here. Once this is set the
  // destructor detaches the device, even if the mount below fails.
  loop_device_ = output.substr(0, output.find('\n'));
  const std::vector<std::string> mount =
      exfat ? std::vector<std::string>{mounter, loop_device_,
                                       mount_point_.string()}
            : std::vector<std::string>{mounter, "-o", "rw+", loop_device_,
                                       mount_point_.string()};
  // This must be read before mounting, since the wait below looks for a change from the bare
  // directory's device.
  const dev_t before = DeviceOf(mount_point_);
  if (!Run(mount, output)) {
    why_not_ = "the FUSE mount failed: " + output;
    return;
  }
  // The mount is there once the mount point lies on another device.
  for (int wait = 0; wait < 100 && DeviceOf(mount_point_) == before; ++wait) {
    // At most 100 waits of 20 ms, about 2 seconds in all.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (DeviceOf(mount_point_) == before) {
    why_not_ = "the FUSE mount did not appear";
    return;
  }
  mounted_ = true;
}

FuseImage::~FuseImage() {
#if HAVE_UMOUNT2
  // A plain unmount fails while the volume is in use; MNT_DETACH then takes it out of the tree at
  // once and completes when the last use ends.
  if (mounted_ && ::umount2(mount_point_.c_str(), 0) != 0) {
    ::umount2(mount_point_.c_str(), MNT_DETACH);
  }
#endif
  if (!loop_device_.empty()) {
    std::string ignored;
    Run({Program("losetup"), "--detach", loop_device_}, ignored);
  }
}

}  // namespace kweld::test
