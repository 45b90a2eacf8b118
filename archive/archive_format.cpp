#include "archive/archive_format.h"

#include <cstring>

#include "console/constants.h"
#include "console/dos_file.h"
#include "console/le.h"

static_assert(sizeof(kArchiveMagic) == 6);

void scrambleName(uint8_t name[12]) {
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
  for (uint8_t b : hd->storedName) h += uint32_t(int32_t(int8_t(b)));
  for (uint8_t b : hd->magic) h += uint32_t(int32_t(int8_t(b)));
  h += uint16_t(hd->dateStamp + hd->timeStamp + hd->attributes);
  h ^= uint32_t(hd->dataLength);
  return h;
}

uint32_t makeSaltWord(uint32_t salt, uint32_t plainSum, uint32_t h, uint32_t keySum) {
  return ~salt ^ (plainSum & h) ^ keySum;
}

uint32_t recoverSalt(const ArchiveHeader* hd) {
  return ~(hd->saltWord ^ (hd->plainSum & (hd->headerCheck - hd->saltWord)) ^ hd->keySum);
}

void fillArchiveHeader(ArchiveHeader* hd, const char* name, uint16_t dateStamp, uint16_t timeStamp, uint16_t attributes,
                       int32_t dataLength) {
  memset(hd, 0, sizeof *hd);
  memcpy(hd->magic, kArchiveMagic, 6);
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
  uint32_t h = computeHeaderCheck(hd);
  hd->saltWord = makeSaltWord(salt, plainSum, h, keySum);
  hd->headerCheck = h + hd->saltWord;
}

void encodeArchiveHeader(const ArchiveHeader* hd, uint8_t out[44]) {
  memcpy(out, hd->magic, 6);
  memcpy(out + 6, hd->storedName, 12);
  writeLe16(out + 18, hd->dateStamp);
  writeLe16(out + 20, hd->timeStamp);
  writeLe16(out + 22, hd->attributes);
  writeLe32(out + 24, uint32_t(hd->dataLength));
  encodeArchiveChecks(hd, out + kArchiveChecksOffset);
}

void encodeArchiveChecks(const ArchiveHeader* hd, uint8_t out[16]) {
  writeLe32(out, hd->plainSum);
  writeLe32(out + 4, hd->keySum);
  writeLe32(out + 8, hd->headerCheck);
  writeLe32(out + 12, hd->saltWord);
}

void decodeArchiveHeader(const uint8_t* data, size_t n, ArchiveHeader* hd) {
  uint8_t raw[kArchiveHeaderSize] = {};
  memcpy(raw, data, n < sizeof raw ? n : sizeof raw);
  memcpy(hd->magic, raw, 6);
  memcpy(hd->storedName, raw + 6, 12);
  hd->dateStamp = readLe16(raw + 18);
  hd->timeStamp = readLe16(raw + 20);
  hd->attributes = readLe16(raw + 22);
  hd->dataLength = int32_t(readLe32(raw + 24));
  hd->plainSum = readLe32(raw + 28);
  hd->keySum = readLe32(raw + 32);
  hd->headerCheck = readLe32(raw + 36);
  hd->saltWord = readLe32(raw + 40);
}

int readArchiveHeader(int fd, ArchiveHeader* hd) {
  uint8_t raw[kArchiveHeaderSize];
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
  memcpy(name, hd->storedName, 12);
  unscrambleName(name);
  memcpy(out, name, 12);
  out[12] = 0;
  // Blanks that pad the name part or the extension are no part of the name.
  trimDosPadding(out);
}
