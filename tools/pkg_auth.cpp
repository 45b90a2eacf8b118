// vrn-pkg auth [--checker FILE | --target NAME] DIR: writes DIR/VRN_AUTH.EXE, the
// checker whose built-in sums are those of DIR/VRN.EXE and DIR/VRN_DOC.EXE as they
// stand, sealed with its own sum.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "format/file_sum.h"
#include "format/le.h"
#include "format/seal.h"
#include "platform/dos_file.h"
#include "tools/pkg.h"
#include "tools/pkg_error.h"
#include "tools/pkg_target.h"

namespace {

// The whole file's sum, as the checker computes it for VRN.EXE and VRN_DOC.EXE. The
// name is looked up as the checker looks it up: DOS names know no case.
int sumPackageFile(const std::string& dosPath, int32_t* sum) {
  char found[4096];
  resolveDosPath(dosPath.c_str(), found, sizeof found);
  std::string path = found;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    pkgCommandError("auth", "%s: %s", path.c_str(), strerror(errno));
    return -1;
  }
  struct stat st;
  int rc = -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) pkgCommandError("auth", "%s: not a regular file", path.c_str());
  else if (st.st_size == 0)
    pkgCommandError("auth", "%s: empty file (the checker reports it as not found)", path.c_str());
  else if (sumFileHead(fd, st.st_size, sum) != 0)
    pkgCommandError("auth", "%s: read failed: %s", path.c_str(), strerror(errno));
  else rc = 0;
  close(fd);
  if (rc == 0 && *sum == 0)
    pkgCommandError("auth", "warning: %s sums to 0; the checker will report it as not found", path.c_str());
  return rc;
}

// VRN.EXE and the viewer carry a seal record too; only the checker prints this banner,
// and a viewer with a document in it is surely no checker.
bool isBareChecker(const std::vector<uint8_t>& image, int64_t rec) {
  static const char kBanner[] = "Integrity Checker";
  if (rec < 0) return false;
  if (readLe32(image.data() + rec + offsetof(SealRecord, documentOffset)) != 0) return false;
  return memmem(image.data(), image.size(), kBanner, sizeof kBanner - 1) != nullptr;
}

}  // namespace

int pkgAuth(int argc, char** argv) {
  std::string checker = pkgOwnDir() + "/vrn_auth.bare";
  const char* dir = nullptr;
  const char* target = nullptr;
  bool checkerGiven = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--checker") == 0 && i + 1 < argc) {
      checker = argv[++i];
      checkerGiven = true;
    } else if (strcmp(argv[i], "--target") == 0 && i + 1 < argc) target = argv[++i];
    else if (!dir && argv[i][0] != '-') dir = argv[i];
    else {
      pkgCommandError("auth", "unexpected argument: %s", argv[i]);
      return 2;
    }
  }
  if (!dir || (target && checkerGiven)) {
    fprintf(stderr, "usage: vrn-pkg auth [--checker BARE_CHECKER | --target NAME] DIR\n");
    return 2;
  }
  if (target) {
    int status = pkgTargetProgram("auth", target, "vrn_auth.bare", &checker);
    if (status != 0) return status;
  }
  pkgSetOutOfMemoryName(dir);
  std::string base = dir;
  if (base.empty() || base.back() != '/') base += '/';

  int32_t vrnSum = 0, docSum = 0;
  if (sumPackageFile(base + "VRN.EXE", &vrnSum) != 0) return 1;
  if (sumPackageFile(base + "VRN_DOC.EXE", &docSum) != 0) return 1;

  std::vector<uint8_t> image;
  if (readWholeFile(checker.c_str(), &image) != 0) return 1;
  int64_t rec = findSealRecord(image.data(), image.size());
  if (!isBareChecker(image, rec)) {
    pkgCommandError("auth", "%s: not a bare checker (it needs one seal record, no document and the checker's banner)",
                    checker.c_str());
    return 1;
  }
  patchSealRecord(image.data(), rec, 0, vrnSum, docSum);
  appendSealTrailer(&image);
  std::string out = base + "VRN_AUTH.EXE";
  if (writeFileAtomic(out.c_str(), image, 0755) != 0) return 1;
  printf("%s: VRN.EXE %08X, VRN_DOC.EXE %08X, own %08X\n", shownText(out).c_str(), unsigned(vrnSum), unsigned(docSum),
         readLe32(image.data() + image.size() - 4));
  return 0;
}
