// Placeholder until the checker builder lands.
#include <cstdio>

#include "tools/pkg.h"

int pkgAuth(int, char**) {
  fprintf(stderr, "vrn-pkg auth: not built yet\n");
  return 1;
}
