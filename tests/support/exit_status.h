// A child's end as tests compare it.
#pragma once
#include <sys/wait.h>

// The exit status, or -1 when a signal ended it (that signal in *signal).
inline int exitStatusOf(int wstatus, int* signal = nullptr) {
  if (WIFSIGNALED(wstatus)) {
    if (signal) *signal = WTERMSIG(wstatus);
    return -1;
  }
  return WEXITSTATUS(wstatus);
}
