// A sealed package driven from the outside as a reader drives it, wherever its programs
// run: on this machine, under an emulator (qemu-user), in an empty root. A place is a
// folder holding a copy of the package, and how a program there is started: the same
// checks for each, and archives passed between two places.
#pragma once
#include <string>

struct PackagePlace {
  std::string work;    // the folder with the package, the programs' current folder
  std::string launch;  // shell words before "./VRN.EXE" ("qemu-aarch64-static"), or ""
};

// The package of `dist` copied into `work`, started through `launch`.
PackagePlace placePackage(const std::string& dist, const std::string& work, const std::string& launch);

// One of the package's programs with `args` in the place's folder, `input` on its
// standard input; standard output and error into *out. Its exit status.
int runPlaced(const PackagePlace& place, const std::string& program, const std::string& args, const std::string& input,
              std::string* out);

// `data` encrypted by `from`'s VRN.EXE (E), the archive restored by `to`'s (D): the
// restored bytes, or "" with a test failure saying which step failed.
std::string passArchive(const PackagePlace& from, const PackagePlace& to, const std::string& data);

// VRN_AUTH.EXE finds the three programs unmodified and ends with status 0.
void expectPackageIntact(const PackagePlace& place);

// The manual in VRN_DOC.EXE in a terminal: its first page, whose cover holds `cover`;
// with `keys`, Down moves by a line, S opens the search field, Esc closes it and Esc
// leaves the viewer with status 0. `tenths` is how long the first page may take.
void expectManualShown(const PackagePlace& place, const std::string& cover, bool keys, int tenths = 300);
