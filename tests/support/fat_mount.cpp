/*
 * Makes a FAT image, mounts it through FUSE and unmounts it at the end; callers check path or
 * failure, as the tools may be absent.
 */
#include "tests/support/fat_mount.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include "tests/support/shell.h"

namespace {

constexpr long kFuseMagic = 0x65735546;

}  // namespace

FatMount::FatMount(int megabytes) {
  std::string image = dir / "fat.img";
  std::string point = dir / "fat";
  if (mkdir(point.c_str(), 0755) != 0) {
    failure = "cannot make the mount point";
    return;
  }
  std::string out;
  int rc = runShell(
      "command -v fusefat >/dev/null && command -v mkfs.fat >/dev/null && test -c /dev/fuse && "
      "mkfs.fat -F 32 -C " +
          shellQuote(image) + " " + std::to_string(megabytes * 1024) + " >/dev/null && fusefat -o rw+ " +
          shellQuote(image) + " " + shellQuote(point),
      &out);
  // Checks that the folder really is a FUSE mount, not just the plain directory made above.
  struct statfs fs;
  if (rc != 0 || statfs(point.c_str(), &fs) != 0 || fs.f_type != kFuseMagic) {
    failure = "no FAT file system through FUSE (fusefat, mkfs.fat, /dev/fuse): " + out;
    return;
  }
  path = point;
}

FatMount::~FatMount() {
  // Runs before dir is destroyed, so the folder is unmounted before its removal.
  if (!path.empty()) runShell("fusermount -u " + shellQuote(path) + " || umount " + shellQuote(path));
}
