// The running program's own file: where the kernel (or Windows) says it lives.
#pragma once
#include <cstddef>

// Full path of the running program's real file. 0 or -1.
int ownProgramPath(char* out, size_t cap);
// The running program's real file opened for reading, also after a rename. fd or -1.
int openOwnProgram(void);
