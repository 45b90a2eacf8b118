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

// An archive or a restored file: written unnamed and given its name (never replacing
// an entry) only when it is complete, so a failure, a signal or a kill leaves no name
// behind. ownerOnly: mode 0600 whatever the umask, for plaintext. fd or -1 (errno set).
struct DosNewFile;
int createOutputFile(const char* name, bool ownerOnly, DosNewFile* file);
// 0, or -1 with errno (EEXIST: an entry of that name appeared meanwhile; it is left
// alone and the file stays unnamed). The fd stays open.
int linkOutputFile(DosNewFile* file);
// Closes it; one without its name is gone.
void discardOutputFile(DosNewFile* file);

// Four bytes of the generator, drawn one after the other, as a little-endian word.
uint32_t drawSalt(void);

struct ArchiveHeader;
// Opens an archive, reads and validates its header: *fd open, or the failure when it
// is no sound archive (the file closed again).
Failure openValidArchive(const char* archivePath, const char* inputName, ArchiveHeader* header, int* fd);

// The info table's five characters: A, S, H, R, W or '-' each.
void attributeText(uint16_t attributes, char out[6]);
