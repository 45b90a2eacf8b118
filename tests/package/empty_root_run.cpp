// empty_root_run ROOT PROGRAM [ARG...]: PROGRAM started in ROOT as its whole file system,
// with only /proc and /dev mounted there (in a mount namespace of its own, so that
// nothing outlives it), in the folder below ROOT that this runner was started in.
// --probe ROOT: only the set-up, status 0 when it works here. Status 125 when it does
// not (no root, no namespaces), else the program's.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int fail(const char* what, const std::string& path) {
  fprintf(stderr, "empty_root_run: %s %s: %s\n", what, path.c_str(), strerror(errno));
  return 125;
}

}  // namespace

int main(int argc, char** argv) {
  bool probe = argc == 3 && strcmp(argv[1], "--probe") == 0;
  if (argc < 3) {
    fprintf(stderr, "usage: empty_root_run ROOT PROGRAM [ARG...] | --probe ROOT\n");
    return 125;
  }
  std::string root = probe ? argv[2] : argv[1];
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return fail("getcwd", "");
  std::string inside = "/";
  if (strncmp(cwd, root.c_str(), root.size()) == 0 && (cwd[root.size()] == '/' || cwd[root.size()] == 0))
    inside = cwd[root.size()] ? cwd + root.size() : "/";
  if (unshare(CLONE_NEWNS) != 0) return fail("unshare", "");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("mount --make-rprivate", "/");
  if (mount("proc", (root + "/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
    return fail("mount proc on", root + "/proc");
  if (mount("/dev", (root + "/dev").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
    return fail("mount --rbind /dev on", root + "/dev");
  if (chroot(root.c_str()) != 0) return fail("chroot", root);
  if (chdir(inside.c_str()) != 0) return fail("chdir", inside);
  if (probe) return 0;
  execv(argv[2], argv + 2);
  return fail("exec", argv[2]);
}
