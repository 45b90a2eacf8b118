/*
 * Turns a target name and a program's file name into a path, starting from the folder pkgOwnDir
 * gives. The host's own target is answered without a look at the disk; another one needs an
 * existing folder. The program file itself is not tested for.
 */
#include "tools/pkg_target.h"

#include <sys/stat.h>

#include <cstring>

#include "tools/pkg.h"
#include "tools/pkg_error.h"

namespace {

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string lastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a/dist" gives "a", "/dist" gives "/" and a bare "dist" gives ".".
std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool pkgKnownTarget(const char* name) {
  for (const char* t : kPkgTargets)
    if (strcmp(t, name) == 0) return true;
  return false;
}

const char* pkgHostTarget(void) { return VRN_HOST_TARGET; }

int pkgTargetProgram(const char* command, const char* name, const char* file, std::string* path) {
  if (!pkgKnownTarget(name)) {
    pkgCommandError(command, "--target %s: unknown target (linux-x86_64, linux-aarch64, linux-armhf or windows-x86_64)",
                    name);
    return 2;
  }
  std::string own = pkgOwnDir();
  if (strcmp(name, pkgHostTarget()) == 0) {
    *path = own + "/" + file;
    return 0;
  }
  std::string installed = own + "/" + name;
  std::string built = parentOf(own) + "/dist-" + name;
  // With own = /src/dist and name = linux-armhf the candidates are /src/dist/linux-armhf and
  // /src/dist-linux-armhf. The second counts only when own ends in dist, and the first wins when
  // both exist.
  bool buildTree = lastComponent(own) == "dist";
  std::string folder;
  if (isFolder(installed)) folder = installed;
  else if (buildTree && isFolder(built)) folder = built;
  if (folder.empty()) {
    pkgCommandError(command, "--target %s: no programs built for it: %s is missing", name,
                    (buildTree ? built : installed).c_str());
    return 1;
  }
  *path = folder + "/" + file;
  return 0;
}
