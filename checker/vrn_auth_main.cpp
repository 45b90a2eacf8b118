// Placeholder entry until the checker lands.
#include <cstdio>

int main() {
  printf("\nVarkelon 1.4 Integrity Checker\n");
  return 1;
}
