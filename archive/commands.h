// The three commands of VRN and what they share with the driver. A command returns
// after its work is done; on a failure it prints one message and ends the process.
#pragma once
#include <cstdint>

#include "console/version.h"

// Program-wide settings of the tool; the version and release date are in version.h.
inline constexpr char kExecutableName[] = "VRN.EXE";
inline constexpr char kArchiveExtension[] = "VRN";

// Exit statuses: the command completed, a usage error, every other failure.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Shows the cursor and ends the process; a file still being created is removed.
[[noreturn]] void vrnExit(int status);

// The key of a yes/no question: only Y (either case) is yes.
bool askYes(void);

// inputPath: the host path of the input (found case-insensitively); inputName and
// archiveName as the driver composed them.
void encryptFile(const char* inputPath, const char* inputName, const char* archiveName);
void decryptArchive(const char* archivePath, const char* inputName);
void showArchiveInfo(const char* archivePath, const char* inputName);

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
// Opens an archive, reads and validates its header; ends the run with the matching
// message when it is no sound archive. The open fd.
int openValidArchive(const char* archivePath, const char* inputName, ArchiveHeader* header);

// The info table's five characters: A, S, H, R, W or '-' each.
void attributeText(uint16_t attributes, char out[6]);
