// vrn-pkg seal --out FILE PROGRAM: a sealed copy of a program that checks itself.
#include <cstdio>
#include <cstring>

#include "format/seal.h"
#include "tools/pkg.h"
#include "tools/pkg_error.h"

int pkgSeal(int argc, char** argv) {
  const char* out = nullptr;
  const char* in = nullptr;
  for (int i = 1; i < argc; i++) {
    // A last --out has no value to take, so it drops to the error branch below, as a second
    // PROGRAM does; a repeated --out replaces the earlier one.
    if (strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    else if (!in && argv[i][0] != '-') in = argv[i];
    else {
      pkgCommandError("seal", "unexpected argument: %s", argv[i]);
      return 2;
    }
  }
  if (!out || !in) {
    fprintf(stderr, "usage: vrn-pkg seal --out FILE PROGRAM\n");
    return 2;
  }
  pkgSetOutOfMemoryName(in);
  std::vector<uint8_t> image;
  if (readWholeFile(in, &image) != 0) return 1;
  int64_t rec = findSealRecord(image.data(), image.size());
  if (rec < 0) {
    pkgError("%s: no single seal record in this program", in);
    return 1;
  }
  // The offset refers to the image in memory: the patch and the trailer change that copy, and
  // nothing is written until both are done.
  patchSealRecord(image.data(), rec, 0, 0, 0);
  appendSealTrailer(&image);
  return writeFileAtomic(out, image, 0755) == 0 ? 0 : 1;
}
