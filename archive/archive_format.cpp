/*
 * Builds, encodes, decodes and checks the archive header. For writing, fillArchiveHeader leaves
 * the check words zero until sealArchiveHeader gets both sums and the salt; for reading,
 * decodeArchiveHeader comes first, then validateArchiveHeader, and only then recoverSalt. Sealing
 * and validating share computeHeaderCheck, so both must see the same bytes. The name therefore
 * stays scrambled in the struct, and the check covers that form.
 */
#include "archive/archive_format.h"

#include <cstring>

#include "format/le.h"
#include "platform/dos_file.h"

static_assert(sizeof(kArchiveMagic) == 6);
// Each field starts where the one before it ends.
static_assert(archiveHeaderAt::storedName == archiveHeaderAt::magic + sizeof(ArchiveHeader::magic));
static_assert(archiveHeaderAt::dateStamp == archiveHeaderAt::storedName + sizeof(ArchiveHeader::storedName));
static_assert(archiveHeaderAt::timeStamp == archiveHeaderAt::dateStamp + 2);
static_assert(archiveHeaderAt::attributes == archiveHeaderAt::timeStamp + 2);
static_assert(archiveHeaderAt::dataLength == archiveHeaderAt::attributes + 2);
static_assert(archiveHeaderAt::plainSum == archiveHeaderAt::dataLength + 4);
static_assert(archiveHeaderAt::keySum == archiveHeaderAt::plainSum + 4);
static_assert(archiveHeaderAt::headerCheck == archiveHeaderAt::keySum + 4);
static_assert(archiveHeaderAt::saltWord == archiveHeaderAt::headerCheck + 4);

void scrambleName(uint8_t name[12]) {
  // The key byte depends on position alone and wraps at 256: 0x5B, 0x8A, 0xB9, 0xE8, 0x17. Filling
  // bytes are changed too, so a zero at index 4 is stored as 0x17.
  uint8_t k = kNameScrambleStart;
  for (int i = 0; i < 12; i++) {
    name[i] = uint8_t(name[i] + k);
    k = uint8_t(k + kNameScrambleStep);
  }
}

void unscrambleName(uint8_t name[12]) {
  uint8_t k = kNameScrambleStart;
  for (int i = 0; i < 12; i++) {
    name[i] = uint8_t(name[i] - k);
    k = uint8_t(k + kNameScrambleStep);
  }
}

uint32_t computeHeaderCheck(const ArchiveHeader* hd) {
  uint32_t h = hd->plainSum * hd->keySum;
  // Bytes are sign-extended before the addition: 'V' at index 0 is stored as 0xB1 and lowers h by
  // 79. Adding them unsigned would give a different check.
  for (uint8_t b : hd->storedName) h += uint32_t(int32_t(int8_t(b)));
  for (uint8_t b : hd->magic) h += uint32_t(int32_t(int8_t(b)));
  // This sum wraps at 16 bits before it is added: 0xFFFF + 2 + 0 contributes 1.
  h += uint16_t(hd->dateStamp + hd->timeStamp + hd->attributes);
  h ^= uint32_t(hd->dataLength);
  return h;
}

uint32_t makeSaltWord(uint32_t salt, uint32_t plainSum, uint32_t h, uint32_t keySum) {
  return ~salt ^ (plainSum & h) ^ keySum;
}

uint32_t recoverSalt(const ArchiveHeader* hd) {
  // headerCheck - saltWord gives h back modulo 2^32; the XORs of makeSaltWord then cancel and
  // leave ~salt.
  return ~(hd->saltWord ^ (hd->plainSum & (hd->headerCheck - hd->saltWord)) ^ hd->keySum);
}

void fillArchiveHeader(ArchiveHeader* hd, const char* name, uint16_t dateStamp, uint16_t timeStamp, uint16_t attributes,
                       int32_t dataLength) {
  memset(hd, 0, sizeof *hd);
  memcpy(hd->magic, kArchiveMagic, 6);
  // A longer name is cut at 12 bytes, with no terminator stored; after a shorter one the zeros
  // come from the memset.
  memcpy(hd->storedName, name, strnlen(name, 12));
  scrambleName(hd->storedName);
  hd->dateStamp = dateStamp;
  hd->timeStamp = timeStamp;
  hd->attributes = attributes;
  hd->dataLength = dataLength;
}

void sealArchiveHeader(ArchiveHeader* hd, uint32_t plainSum, uint32_t keySum, uint32_t salt) {
  hd->plainSum = plainSum;
  hd->keySum = keySum;
  // Both sums must be set by now, because h contains their product. saltWord needs h, and
  // headerCheck needs saltWord, so the order is fixed.
  uint32_t h = computeHeaderCheck(hd);
  hd->saltWord = makeSaltWord(salt, plainSum, h, keySum);
  hd->headerCheck = h + hd->saltWord;
}

void encodeArchiveHeader(const ArchiveHeader* hd, uint8_t out[kArchiveHeaderSize]) {
  using namespace archiveHeaderAt;
  memcpy(out + magic, hd->magic, sizeof hd->magic);
  memcpy(out + storedName, hd->storedName, sizeof hd->storedName);
  writeLe16(out + dateStamp, hd->dateStamp);
  writeLe16(out + timeStamp, hd->timeStamp);
  writeLe16(out + attributes, hd->attributes);
  writeLe32(out + dataLength, uint32_t(hd->dataLength));
  encodeArchiveChecks(hd, out + kArchiveChecksOffset);
}

void encodeArchiveChecks(const ArchiveHeader* hd, uint8_t out[kArchiveChecksSize]) {
  using namespace archiveHeaderAt;
  writeLe32(out + plainSum - kArchiveChecksOffset, hd->plainSum);
  writeLe32(out + keySum - kArchiveChecksOffset, hd->keySum);
  writeLe32(out + headerCheck - kArchiveChecksOffset, hd->headerCheck);
  writeLe32(out + saltWord - kArchiveChecksOffset, hd->saltWord);
}

void decodeArchiveHeader(const uint8_t* data, size_t n, ArchiveHeader* hd) {
  using namespace archiveHeaderAt;
  uint8_t raw[kArchiveHeaderSize] = {};
  memcpy(raw, data, n < sizeof raw ? n : sizeof raw);
  memcpy(hd->magic, raw + magic, sizeof hd->magic);
  memcpy(hd->storedName, raw + storedName, sizeof hd->storedName);
  hd->dateStamp = readLe16(raw + dateStamp);
  hd->timeStamp = readLe16(raw + timeStamp);
  hd->attributes = readLe16(raw + attributes);
  hd->dataLength = int32_t(readLe32(raw + dataLength));
  hd->plainSum = readLe32(raw + plainSum);
  hd->keySum = readLe32(raw + keySum);
  hd->headerCheck = readLe32(raw + headerCheck);
  hd->saltWord = readLe32(raw + saltWord);
}

int readArchiveHeader(int fd, ArchiveHeader* hd) {
  uint8_t raw[kArchiveHeaderSize];
  // A short read is no failure. A file of just the 6 magic bytes decodes with zeros elsewhere;
  // validation then gets h = 302 against a stored 0 and returns ARCHIVE_HEADER_BAD.
  long n = dosRead(fd, raw, sizeof raw);
  if (n < 0) return -1;
  decodeArchiveHeader(raw, size_t(n), hd);
  return 0;
}

ArchiveVerdict validateArchiveHeader(const ArchiveHeader* hd) {
  if (memcmp(hd->magic, kArchiveMagic, 6) != 0) return ARCHIVE_NOT_ARCHIVE;
  if (computeHeaderCheck(hd) + hd->saltWord != hd->headerCheck) return ARCHIVE_HEADER_BAD;
  if (hd->dataLength < 0) return ARCHIVE_LENGTH_BAD;
  return ARCHIVE_OK;
}

void storedNameText(const ArchiveHeader* hd, char out[13]) {
  uint8_t name[12];
  // Unscrambling works on a copy, since changing the header's own bytes would make a later check
  // fail.
  memcpy(name, hd->storedName, 12);
  unscrambleName(name);
  memcpy(out, name, 12);
  out[12] = 0;
  // Blanks that pad the name part or the extension are no part of the name.
  trimDosPadding(out);
}
