// vrn-pkg: the publisher's tool. Each subcommand takes its own argument list
// (argv[0] is the subcommand) and returns the exit status.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_file.h"

int pkgSeal(int argc, char** argv);
int pkgDoc(int argc, char** argv);
int pkgDump(int argc, char** argv);
int pkgAuth(int argc, char** argv);

// Shared file helpers: 0 on success, else a message on stderr naming the file and -1.
int readWholeFile(const char* path, std::vector<uint8_t>* out);
// An output file written unnamed in the folder of its path (O_TMPFILE; where the file
// system lacks it, under a hidden temporary name there) and given its name only when
// complete and synced, in one step that replaces an older file of that name. A fatal
// signal removes the temporary name, and so does every failure; a kill -9 leaves no
// visible file: nothing half-written is left behind.
struct Output {
  const char* path;  // the final name
  DosNewFile file;   // the file while it is written
  int fd = -1;       // open while the file is written
};
// A device, FIFO, socket, folder or symbolic link at the path would be replaced by the
// rename: refused (0, or -1 after "PATH: not a regular file; nothing written"). outputOpen
// and outputFinish check it; a command may check it before its slow work.
int refuseIrregularOutput(const char* path);
int outputOpen(Output* o, const char* path);
int outputWrite(Output* o, const void* data, size_t n);
// Gives the file mode `mode` (before the umask), syncs it and renames it into place.
int outputFinish(Output* o, unsigned mode);
void outputDiscard(Output* o);
// The whole of data through one Output.
int writeFileAtomic(const char* path, const std::vector<uint8_t>& data, unsigned mode);
// Appends the 4-byte seal trailer: the file sum of data as it stands.
void appendSealTrailer(std::vector<uint8_t>* data);
// The seal record of a program that may carry a document after its image: the first
// marker's record, when its documentOffset is set, and no other marker before that
// offset (the block behind it is the publisher's data and may hold the marker bytes).
// Otherwise findSealRecord over the whole file. Its offset, or -1.
int64_t findViewerSealRecord(const uint8_t* image, size_t n);
// Directory that holds the running vrn-pkg (for the bare programs beside it).
std::string pkgOwnDir(void);
