// Placeholder entry until the viewer lands.
#include <cstdio>

int main() {
  printf("\nDocument not found !\n");
  return 1;
}
