// DOS file services on a Linux file system: 8.3 path splitting, case-insensitive
// lookup, exclusive creation, no-replace rename, DOS date/time and attribute words.
#pragma once
#include <cstddef>
#include <cstdint>

// Component buffers with DOS limits: drive 2, directory 65, name 8, extension 4
// (with its dot); each zero-terminated. Longer components are cut.
struct DosPathParts {
  char drive[3];
  char dir[66];
  char name[9];
  char ext[5];
};

// Splits at the last '/' or '\\'; a leading "X:" is the drive; the extension starts at
// the last '.' of the final component. Never fails.
void splitDosPath(const char* path, DosPathParts* out);

// The host path that a DOS path names: tried as given first, then each component
// resolved case-insensitively (ASCII letters); '\\' is taken as '/', a drive is
// dropped. Returns 0 when an existing file was found (out holds its path), -1 otherwise
// (out then holds the path as given, with separators mapped).
int resolveDosPath(const char* path, char* out, size_t cap);

bool dosExists(const char* path);        // case-insensitive
int dosOpenRead(const char* path);       // fd or -1
int dosOpenReadWrite(const char* path);  // fd or -1
// O_CREAT|O_EXCL|O_NOFOLLOW under the name as given (no case mapping). fd or -1.
int dosCreate(const char* path);

// A file being written gets its name only once it is complete, so that a crash or a
// kill leaves no half file under a real name. It is created unnamed in the folder of
// its final name (O_TMPFILE); where the file system lacks that, under a hidden
// temporary name in the same folder, which the caller removes on every failure. How
// that name can later become the final one is found out at once, on the still empty
// file: a rename that refuses to replace, else a hard link, else (FAT through FUSE has
// neither) a plain rename after a fresh existence test, which leaves a window between
// the test and the rename in which a file of that name appearing would be replaced.
enum DosNameWay : int {
  DOS_NAME_UNNAMED = 0,         // linkat of the unnamed file
  DOS_NAME_RENAME_NOREPLACE,    // renameat2 with RENAME_NOREPLACE
  DOS_NAME_LINK,                // link, then unlink of the temporary name
  DOS_NAME_RENAME_AFTER_CHECK,  // existence test, then rename
};
struct DosNewFile {
  int fd;
  DosNameWay way;
  bool modeRefused;  // for the caller: the file system did not take the mode it asked for
  char name[4096];   // the final name, as the program composed it
  char temp[4096];   // the fallback's hidden name; empty for an unnamed file
};
// mode as for open (the umask applies). fd or -1 (errno set; also when no way to give
// the final name works in that folder).
int dosCreateNew(const char* name, unsigned mode, DosNewFile* f);
// Gives the complete file its final name. Never replaces an entry of the same DOS
// name that is there (the window of DOS_NAME_RENAME_AFTER_CHECK aside): -1 with
// EEXIST, and the file stays unnamed (the fallback's temporary name stays too). fd
// stays open. 0 or -1.
int dosLinkNew(DosNewFile* f);
// The same, but an existing file of the final name is replaced in one step (a rename
// over it): for outputs the user names to be written anew (vrn-pkg's). 0 or -1.
int dosPublishNew(DosNewFile* f);
// Closes the file; one that never got its name is gone afterwards.
void dosDiscardNew(DosNewFile* f);
// Takes the fallback path as if the file system lacked O_TMPFILE (for tests).
extern bool gDosNoUnnamedFiles;
int dosRename(const char* from, const char* to);  // never replaces; 0 or -1
// Renames a program's real file (a host path, as /proc/self/exe gives it) to newName in
// its own directory; never replaces a file of that name in any case. 0 or -1.
int renameProgramFile(const char* hostPath, const char* newName);
// Length of a host path's folder part, its last separator included.
size_t hostFolderLength(const char* hostPath);
int dosDelete(const char* path);  // 0 or -1
int dosClose(int fd);
// 1 when the open file is a regular file, 0 when it is anything else (a FIFO, a device,
// a folder), -1 (errno set) when that cannot be told.
int dosIsRegularFile(int fd);
// Exactly owner-only (0600), whatever the umask left. Where access comes from the
// folder the file is in (Windows), the folder's stands. 0 or -1.
int dosSetOwnerOnly(int fd);
// The permission bits of an open file (0777 at most); 0 where they cannot be told.
unsigned dosFileMode(int fd);
// True for a symbolic link whose target is missing: it names no file to read.
bool dosDanglingLink(const char* hostPath);

// Reads and writes that finish the whole count unless the file ends or fails.
// dosReadSome keeps what came before a failing read: the bytes read, and *err the
// errno of the failure (0 at the end of the file or with all bytes read).
long dosReadSome(int fd, void* buf, long count, int* err);
inline long dosRead(int fd, void* buf, long count) {  // bytes read, -1 on error
  int err;
  long n = dosReadSome(fd, buf, count, &err);
  return err != 0 ? -1 : n;
}
long dosWrite(int fd, const void* buf, long count);  // bytes written, -1 on error
int64_t dosSeek(int fd, int64_t offset, int whence);
int dosTruncate(int fd, int64_t length);

// Length of an open file; its position is left where it was.
int64_t fileLength(int fd);

// DOS date and time words of an open file (its modification time, local time).
int dosGetFileTime(int fd, uint16_t* date, uint16_t* time);
// Applies them; a word that names no real moment is applied as the nearest valid one.
int dosSetFileTime(int fd, uint16_t date, uint16_t time);
// Same conversion, for the formats that need it.
int64_t dosToUnixTime(uint16_t date, uint16_t time);
void unixToDosTime(int64_t t, uint16_t* date, uint16_t* time);

// Attribute word by path: 0x01 read-only, 0x02 hidden, 0x04 system, 0x20 archive.
int dosGetAttributes(const char* path, uint16_t* attr);
int dosSetAttributes(const char* path, uint16_t attr);
// The same on an open file: what a program restores it marks through its own handle,
// so a name swapped meanwhile cannot redirect the change.
int dosSetAttributesFd(int fd, uint16_t attr);

// Trailing blanks of the name part and of the extension are padding in DOS names:
// removes them from the last component of name, in place ("RAPPORT .MAR" becomes
// "RAPPORT.MAR", "EVIL.TXT   " "EVIL.TXT", " " the empty name).
void trimDosPadding(char* name);

// Whether a stored name can be restored safely in the current directory; gives its last
// component in out. 0 when usable, -1 for an empty, "." or ".." name or control chars
// (the padding trimmed first, so an all-blank name is an empty one).
int safeRestoreName(const char* stored, char* out, size_t cap);
// The host's own rule on a file name (one component, UTF-8) that safeRestoreName let
// through: false where the host would give it a meaning of its own instead of naming a
// plain file in the folder. Windows: a stream after ':', the characters <>"/\|?*, the
// device names (CON, NUL.TXT, COM1, CONIN$ ..., in any case, with any extension) and a
// dot or blank at the end, which it drops. Linux: none.
bool hostFileNameUsable(const char* name);
