// A fresh folder under $TMPDIR (or /tmp) for one test, removed with everything in it.
#pragma once
#include <string>

struct TempDir {
  std::string path;  // "" (and a test failure) when it could not be made
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};
