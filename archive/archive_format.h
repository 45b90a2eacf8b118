// The archive: a 44-byte header, then the input's bytes encrypted as little-endian
// words. The header names the file and carries four check words that tell a foreign
// file, a damaged header, a wrong password and damaged data apart.
#pragma once
#include <cstddef>
#include <cstdint>

// Changing any of these makes existing archives unreadable (docs/formats.md).
inline constexpr uint8_t kArchiveMagic[6] = {'V', 'R', 'N', '!', 0x0D, 0x0A};
inline constexpr int kArchiveHeaderSize = 44;
inline constexpr uint8_t kNameScrambleStart = 0x5B;
inline constexpr uint8_t kNameScrambleStep = 0x2F;

// Where each field of the stored header starts; the fields follow one another
// without gaps, in this order, little-endian.
namespace archiveHeaderAt {
inline constexpr int magic = 0;         // 6 bytes
inline constexpr int storedName = 6;    // 12, scrambled
inline constexpr int dateStamp = 18;    // 2, DOS date
inline constexpr int timeStamp = 20;    // 2, DOS time
inline constexpr int attributes = 22;   // 2, DOS attribute word
inline constexpr int dataLength = 24;   // 4, signed
inline constexpr int plainSum = 28;     // 4; the four check words, rewritten last
inline constexpr int keySum = 32;       // 4
inline constexpr int headerCheck = 36;  // 4
inline constexpr int saltWord = 40;     // 4
}  // namespace archiveHeaderAt
// The four check words, written again after the data.
inline constexpr int kArchiveChecksOffset = archiveHeaderAt::plainSum;
inline constexpr int kArchiveChecksSize = kArchiveHeaderSize - kArchiveChecksOffset;
static_assert(archiveHeaderAt::saltWord + 4 == kArchiveHeaderSize);

struct ArchiveHeader {
  uint8_t magic[6];
  uint8_t storedName[12];  // scrambled, as stored
  uint16_t dateStamp;
  uint16_t timeStamp;
  uint16_t attributes;
  int32_t dataLength;
  uint32_t plainSum;
  uint32_t keySum;
  uint32_t headerCheck;
  uint32_t saltWord;
};

// 12 bytes in place.
void scrambleName(uint8_t name[12]);
void unscrambleName(uint8_t name[12]);

// The intermediate value h of the header check; headerCheck = h + saltWord.
uint32_t computeHeaderCheck(const ArchiveHeader* header);
uint32_t makeSaltWord(uint32_t salt, uint32_t plainSum, uint32_t h, uint32_t keySum);
// After the header check has passed.
uint32_t recoverSalt(const ArchiveHeader* header);

// A header for writing: magic, the name (up to 12 bytes, zero-filled, scrambled here),
// the DOS words and the length; the four check words zero.
void fillArchiveHeader(ArchiveHeader* header, const char* name, uint16_t dateStamp, uint16_t timeStamp,
                       uint16_t attributes, int32_t dataLength);
// Sets plainSum and keySum, then headerCheck and saltWord from them and the salt.
void sealArchiveHeader(ArchiveHeader* header, uint32_t plainSum, uint32_t keySum, uint32_t salt);

// The stored form, field by field in file order.
void encodeArchiveHeader(const ArchiveHeader* header, uint8_t out[kArchiveHeaderSize]);
// The four check words as stored at offset 28.
void encodeArchiveChecks(const ArchiveHeader* header, uint8_t out[kArchiveChecksSize]);
// From the first n bytes of a file (n may be short: what is missing reads as zero).
void decodeArchiveHeader(const uint8_t* data, size_t n, ArchiveHeader* header);
// Reads the header from the start of an open file. 0, or -1 when the read fails.
int readArchiveHeader(int fd, ArchiveHeader* header);

enum ArchiveVerdict : int {
  ARCHIVE_OK = 0,
  ARCHIVE_NOT_ARCHIVE = 1,  // the magic differs
  ARCHIVE_HEADER_BAD = 2,   // the header check fails
  ARCHIVE_LENGTH_BAD = 3,   // the check holds but dataLength is negative
};
// Magic first, then the header check, then the length's sign.
ArchiveVerdict validateArchiveHeader(const ArchiveHeader* header);

// The stored name unscrambled, zero-terminated (out holds 13 bytes).
void storedNameText(const ArchiveHeader* header, char out[13]);
