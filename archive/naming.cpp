#include "archive/naming.h"

#include <cstring>

#include "archive/commands.h"
#include "platform/dos_file.h"

void upperAscii(char* s) {
  for (; *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 'a' + 'A');
}

void lowerAscii(char* s) {
  for (; *s; s++)
    if (*s >= 'A' && *s <= 'Z') *s = char(*s - 'A' + 'a');
}

void composeInputName(const char* infile, char out[13]) {
  memset(out, 0, 13);
  DosPathParts p;
  splitDosPath(infile, &p);
  strcpy(out, p.name);
  strcat(out, p.ext);
  trimDosPadding(out);
}

void composeArchiveName(const char* infile, const char* outfile, char out[13]) {
  memset(out, 0, 13);
  DosPathParts p;
  if (outfile) {
    splitDosPath(outfile, &p);
    upperAscii(p.name);
    trimDosPadding(p.name);
  }
  // An outfile whose name part is empty falls back to the infile. Its extension is dropped:
  // "out.zip" gives OUT.VRN.
  if (!outfile || !p.name[0]) {
    splitDosPath(infile, &p);
    trimDosPadding(p.name);
  }
  strcpy(out, p.name);
  strcat(out, ".");
  strcat(out, kArchiveExtension);
}
