// The running program's own file: where the kernel (or Windows) says it lives.
#pragma once
#include <cstddef>

// Full path of the running program's real file. 0 or -1.
int ownProgramPath(char* out, size_t cap);
// The running program's real file opened for reading, also after a rename. fd or -1.
int openOwnProgram(void);

// True when the last component of programPath is ownName (upper case), ASCII case aside.
bool hasOwnName(const char* programPath, const char* ownName);
// A program started under another name takes its own name again, in its own
// directory (VRN.EXE, VRN_AUTH.EXE); a file of that name is never replaced, and a
// failure is silent.
void takeOwnName(const char* programPath, const char* ownName);
