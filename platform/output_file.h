// An output that appears whole or not at all (VRN's archives and restored files,
// vrn-pkg's programs): written unnamed and given its name only when it is complete,
// so a failure, a signal or a kill leaves no name behind; while it has a temporary
// name, that is the file a fatal exit removes (pending_removal.h).
#pragma once
#include "platform/dos_file.h"

// ownerOnly: mode 0600 whatever the umask (for plaintext, or a file whose final mode
// is set when it is finished); else 0666 less the umask. file->modeRefused tells a file
// system without modes. fd or -1 (errno set).
int createOutputFile(const char* name, bool ownerOnly, DosNewFile* file);
// Gives it its name, never replacing an entry: 0, or -1 with errno (EEXIST: an entry
// of that name appeared meanwhile; it is left alone and the file stays unnamed).
int linkOutputFile(DosNewFile* file);
// Gives it its name over an existing file of that name, in one step (an output the
// user names to be written anew). 0 or -1 with errno. The fd stays open either way.
int publishOutputFile(DosNewFile* file);
// Closes it; one without its name is gone.
void discardOutputFile(DosNewFile* file);
