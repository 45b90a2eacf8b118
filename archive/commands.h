// The three commands of VRN and what they share with the driver. A command prints its
// progress and returns kNoFailure when its work is done, or the failure that stopped
// it, whose message the driver prints (failure.h).
#pragma once
#include <cstdint>

#include "archive/failure.h"
#include "platform/version.h"

// Program-wide settings of the tool; the version and release date are in version.h.
inline constexpr char kExecutableName[] = "VRN.EXE";
inline constexpr char kArchiveExtension[] = "VRN";

// Exit statuses: the command completed, a usage error, every other failure.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// inputPath: the host path of the input (found case-insensitively); inputName and
// archiveName as the driver composed them.
Failure encryptFile(const char* inputPath, const char* inputName, const char* archiveName);
Failure decryptArchive(const char* archivePath, const char* inputName);
Failure showArchiveInfo(const char* archivePath, const char* inputName);

struct ArchiveHeader;
// Opens an archive, reads and validates its header: *fd open, or the failure when it
// is no sound archive (the file closed again).
Failure openValidArchive(const char* archivePath, const char* inputName, ArchiveHeader* header, int* fd);

// The info table's five characters: A, S, H, R, W or '-' each.
void attributeText(uint16_t attributes, char out[6]);
