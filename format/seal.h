// Sealing: a sealed program is its linked image (ELF or PE) followed by a 4-byte little-endian sum
// of that image. Constants only known after linking live in one marked record that
// vrn-pkg patches before the image is summed.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr char kSealMarker[16] = {'V', 'r', 'k', 'S', 'e', 'a',  'l',  'R',
                                         'e', 'c', 'o', 'r', 'd', 0x7F, 0x01, 0x5A};

struct SealRecord {
  char marker[16];
  uint32_t documentOffset;  // viewer: where the document block starts; 0 elsewhere
  int32_t expectedVrnSum;   // checker: sum of the shipped VRN.EXE
  int32_t expectedDocSum;   // checker: sum of the shipped VRN_DOC.EXE
  uint32_t reserved;
};
inline constexpr size_t kSealRecordSize = 32;
// The stored record is the struct as laid out here: fields little-endian, no padding.
static_assert(sizeof(SealRecord) == kSealRecordSize);
static_assert(offsetof(SealRecord, documentOffset) == sizeof kSealMarker);
static_assert(offsetof(SealRecord, reserved) + sizeof(uint32_t) == kSealRecordSize);

// Whether a program image is sealed: its bytes [0, end - 4) sum to the little-endian
// trailer at end - 4 (end is documentOffset in a viewer that holds a document, else the
// file's length). False when end is below 4 or beyond the n bytes there are. In memory
// for vrn-pkg; on an open file for a program's self-check, in blocks.
bool imageSealed(const uint8_t* image, size_t n, uint64_t end);
bool fileSealed(int fd, int64_t size, int64_t end);

// The running program's record, as patched into its file.
extern volatile SealRecord gSealRecord;

// Self-check of the running program: the image [0, end - 4) must sum to the
// trailer at end - 4, where end is documentOffset when set, else the file length.
// Returns 0 when intact, 1 when modified or unreadable.
int verifyOwnSeal(void);

// vrn-pkg side: finds the single record in a file image. Returns its offset, or -1
// when there is none or more than one.
int64_t findSealRecord(const uint8_t* image, size_t n);
// Writes the record fields (after the marker) into image at offset.
void patchSealRecord(uint8_t* image, int64_t offset, uint32_t documentOffset, int32_t vrnSum, int32_t docSum);
