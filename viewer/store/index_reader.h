// The index section as the menu reads it. The header's indexSize is outside input: the
// reader counts only whole records that the file really holds before the text, so a
// wrong size can neither reach past the file nor into the text.
// Records: reads gDocument; the caller's buffers.
#pragma once
#include <cstdint>

// Whole 54-byte records in the index section that the file holds: indexSize / 54,
// none when indexSize is negative, fewer when the file ends first.
int32_t indexEntryCount(void);
// Copies the stored records first .. first + count - 1 (54 bytes each, titles still
// scrambled) to destination; records outside the index are not read. Returns the
// records read.
int32_t readIndexEntries(int32_t first, int32_t count, uint8_t* destination);
// The target of entry `entry` (0-based) relative to the text start, as stored: -1 for
// an entry without a target and for one that cannot be read.
int32_t readIndexTarget(int32_t entry);
