#include "platform/dos_file.h"
#include "platform/own_program.h"

bool hasOwnName(const char* programPath, const char* ownName) {
  const char* a = programPath + hostFolderLength(programPath);
  for (; *a && *ownName; a++, ownName++) {
    char upper = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
    if (upper != *ownName) return false;
  }
  return *a == *ownName;
}

void takeOwnName(const char* programPath, const char* ownName) {
  if (!hasOwnName(programPath, ownName)) renameProgramFile(programPath, ownName);
}
