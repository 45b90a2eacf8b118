// Placeholder until the document builder lands.
#include <cstdio>

#include "tools/pkg.h"

int pkgDoc(int, char**) {
  fprintf(stderr, "vrn-pkg doc: not built yet\n");
  return 1;
}
int pkgDump(int, char**) {
  fprintf(stderr, "vrn-pkg dump: not built yet\n");
  return 1;
}
