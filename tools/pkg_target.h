// The platforms vrn-pkg builds packages for, and where each one's bare programs are.
#pragma once
#include <string>

// linux-x86_64, linux-aarch64, linux-armhf, windows-x86_64.
inline constexpr const char* kPkgTargets[] = {"linux-x86_64", "linux-aarch64", "linux-armhf", "windows-x86_64"};
bool pkgKnownTarget(const char* name);
// The target vrn-pkg itself was built for.
const char* pkgHostTarget(void);

// The bare program `file` (vrn_doc.bare, vrn_auth.bare) built for target `name`, into
// *path: beside vrn-pkg for its own target; for another one in NAME/ beside it (as
// installed: PREFIX/lib/varkelon/NAME/) or, in a build tree, in dist-NAME/ beside its
// dist/. 0; 2 for an unknown name, 1 when the folder is missing (the message, naming
// the folder, printed for `command`).
int pkgTargetProgram(const char* command, const char* name, const char* file, std::string* path);
