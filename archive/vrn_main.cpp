// Placeholder entry until the archive tool lands.
#include <cstdio>

#include "console/seal.h"

int main() {
  if (verifyOwnSeal() != 0) {
    printf("\nEXE file modified !\n");
    return 1;
  }
  printf("\nVarkelon 1.4\n");
  return 0;
}
