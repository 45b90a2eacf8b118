// A FAT file system mounted through FUSE (fusefat) in a fresh folder: real material
// for a file system without O_TMPFILE, hard links, RENAME_NOREPLACE or file modes.
#pragma once
#include <string>

#include "tests/support/temp_dir.h"

struct FatMount {
  TempDir dir;
  std::string path;     // the mount point; "" when it could not be mounted
  std::string failure;  // why not
  explicit FatMount(int megabytes = 64);
  ~FatMount();
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};
