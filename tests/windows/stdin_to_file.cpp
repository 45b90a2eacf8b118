// Test helper, run under Wine as a print command: copies its standard input, byte for
// byte, into the file its argument names (Wine has no such filter of its own).
#include <fcntl.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* out = fopen(argv[1], "wb");
  if (!out) return 1;
  _setmode(_fileno(stdin), _O_BINARY);
  FILE* in = stdin;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
  return fclose(out) == 0 ? 0 : 1;
}
