// The document block's pure format: additive streams, header sum and decoding,
// password digest, language layout and sum. No viewer state: vrn-pkg links this.
#include "format/doc_format.h"

#include <cstring>

#include "format/le.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Scrambles and unscrambles the sections of a document block by adding or subtracting a key byte
// that grows by a fixed increment, modulo 256. The byte loop below defines the result; the word
// and vector versions must give the same bytes and leave the same stream value, so that a run can
// be split over several calls. Header decoding has to derive the modified keys first, because the
// flags, both header texts and the text stream depend on them. The encoders scramble first and sum
// last, since the header and language sums cover stored bytes. Nothing here checks buffer lengths:
// callers supply the full fixed sizes.
void streamDecodeReference(AdditiveStream* s, uint8_t* data, size_t n) {
  uint8_t v = s->value;
  for (size_t i = 0; i < n; i++) {
    data[i] = uint8_t(data[i] - v);
    v = uint8_t(v + s->increment);
  }
  s->value = v;
}

namespace {

// The key byte of position i is start + i * increment, so whole vectors of key bytes
// are built once and advanced by a broadcast of lanes * increment; no byte depends on
// the one before it.
template <bool kEncode>
void applyPortable(uint8_t v, uint8_t inc, uint8_t* data, size_t n) {
  // 8 lanes at a time in a 64-bit word, byte-wise without carries between lanes.
  const uint64_t high = 0x8080808080808080ull;
  // Lane i is bits 8i to 8i + 7 and holds the key for data[i], a pairing that relies on the word's
  // low byte coming first in memory.
  uint64_t key = 0;
  for (int i = 0; i < 8; i++) key |= uint64_t(uint8_t(v + i * inc)) << (8 * i);
  // After eight bytes every lane's key has grown by 8 * inc. With inc 0x35 that is 0x1A8, so 0xA8
  // is repeated in the eight lanes.
  uint64_t step = 0x0101010101010101ull * uint8_t(8 * inc);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    memcpy(&x, data + i, 8);
    // The low seven bits are added with bit 7 cleared, so a carry stops at bit 7 of its own lane;
    // the XOR then adds the two top bits and drops their carry. Decoding sets bit 7 first, so that
    // a borrow is paid within the lane. For data 0x10 and key 0x20: 0x90 - 0x20 = 0x70, the
    // correction is 0x80, and the result is 0xF0, which is 0x10 - 0x20 modulo 256.
    if (kEncode) x = ((x & ~high) + (key & ~high)) ^ ((x ^ key) & high);
    else x = ((x | high) - (key & ~high)) ^ ((x ^ ~key) & high);
    memcpy(data + i, &x, 8);
    key = ((key & ~high) + (step & ~high)) ^ ((key ^ step) & high);
  }
  // The last 0 to 7 bytes go singly. The key is worked out afresh from the position, and the cast
  // keeps the low byte, which is all that counts.
  uint8_t k = uint8_t(v + i * inc);
  for (; i < n; i++) {
    data[i] = kEncode ? uint8_t(data[i] + k) : uint8_t(data[i] - k);
    k = uint8_t(k + inc);
  }
}

#if defined(__x86_64__)
// Handles 128 bytes a round with four key vectors 32 positions apart, then single vectors, then
// the portable tail. It may run only after haveAvx2() has returned true, as the target attribute
// lets the compiler use AVX2 instructions here whatever the rest of the build allows.
template <bool kEncode>
__attribute__((target("avx2"))) void applyAvx2(uint8_t v, uint8_t inc, uint8_t* data, size_t n) {
  alignas(32) uint8_t lanes[32];
  for (int i = 0; i < 32; i++) lanes[i] = uint8_t(v + i * inc);
  __m256i key = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
  const __m256i step = _mm256_set1_epi8(char(uint8_t(32 * inc)));
  // Four vectors advance together, so each key vector moves on by 128 positions, not 32. Using
  // step here would reuse keys from the second round on.
  const __m256i step4 = _mm256_set1_epi8(char(uint8_t(128 * inc)));
  __m256i k1 = _mm256_add_epi8(key, step);
  __m256i k2 = _mm256_add_epi8(k1, step);
  __m256i k3 = _mm256_add_epi8(k2, step);
  size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    __m256i* p = reinterpret_cast<__m256i*>(data + i);
    __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
    __m256i c = _mm256_loadu_si256(p + 2), d = _mm256_loadu_si256(p + 3);
    if (kEncode) {
      a = _mm256_add_epi8(a, key), b = _mm256_add_epi8(b, k1);
      c = _mm256_add_epi8(c, k2), d = _mm256_add_epi8(d, k3);
    } else {
      a = _mm256_sub_epi8(a, key), b = _mm256_sub_epi8(b, k1);
      c = _mm256_sub_epi8(c, k2), d = _mm256_sub_epi8(d, k3);
    }
    _mm256_storeu_si256(p, a), _mm256_storeu_si256(p + 1, b);
    _mm256_storeu_si256(p + 2, c), _mm256_storeu_si256(p + 3, d);
    key = _mm256_add_epi8(key, step4), k1 = _mm256_add_epi8(k1, step4);
    k2 = _mm256_add_epi8(k2, step4), k3 = _mm256_add_epi8(k3, step4);
  }
  // At this point key already belongs to position i, so at most three single vectors can go on
  // from it; k1 to k3 are no longer needed.
  for (; i + 32 <= n; i += 32) {
    __m256i* p = reinterpret_cast<__m256i*>(data + i);
    __m256i a = _mm256_loadu_si256(p);
    a = kEncode ? _mm256_add_epi8(a, key) : _mm256_sub_epi8(a, key);
    _mm256_storeu_si256(p, a);
    key = _mm256_add_epi8(key, step);
  }
  // Fewer than 32 bytes are left, and the start value is moved on to position i to match.
  applyPortable<kEncode>(uint8_t(v + i * inc), inc, data + i, n - i);
}

bool haveAvx2(void) {
  // The processor is asked once, on the first call, and the answer is kept.
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif

template <bool kEncode>
void apply(AdditiveStream* s, uint8_t* data, size_t n) {
  uint8_t v = s->value, inc = s->increment;
#if defined(__x86_64__)
  if (n >= 64 && haveAvx2()) applyAvx2<kEncode>(v, inc, data, n);
  else applyPortable<kEncode>(v, inc, data, n);
#else
  applyPortable<kEncode>(v, inc, data, n);
#endif
  // Moves the stream past n bytes without looping. Reducing n to its low byte loses nothing modulo
  // 256: for n = 300 and inc = 7, 44 * 7 = 308 and 300 * 7 = 2100 both leave 52.
  s->value = uint8_t(v + uint8_t(n) * inc);
}

}  // namespace

void streamDecode(AdditiveStream* s, uint8_t* data, size_t n) { apply<false>(s, data, n); }
void streamEncode(AdditiveStream* s, uint8_t* data, size_t n) { apply<true>(s, data, n); }

void streamDecodePortable(AdditiveStream* s, uint8_t* data, size_t n) {
  applyPortable<false>(s->value, s->increment, data, n);
  s->value = uint8_t(s->value + uint8_t(n) * s->increment);
}

AdditiveStream textStreamAt(const DocumentHeader* h, int32_t textStart, int32_t offset) {
  // The distance is 32-bit signed and wraps; only the product's low byte matters.
  uint32_t distance = uint32_t(offset) - uint32_t(textStart);
  // Takes the modified keys, so h must come from decodeDocumentHeader. Positions before textStart
  // work too: one byte before it with increment 5, the product's low byte is 0xFB, which steps the
  // key back by 5.
  uint8_t inc = textStreamIncrement(h->keyA, h->keyB);
  return AdditiveStream{uint8_t(textStreamStart(h->keyA, h->keyB) + uint8_t(distance * inc)), inc};
}

// ---- Header -------------------------------------------------------------------------

// Each field starts where the one before it ends.
static_assert(docHeaderAt::headerSum == docHeaderAt::magic + sizeof kDocMagic);
static_assert(docHeaderAt::checkValue == docHeaderAt::headerSum + 4);
static_assert(docHeaderAt::keyModifier == docHeaderAt::checkValue + 4);
static_assert(docHeaderAt::keyA == docHeaderAt::keyModifier + 4);
static_assert(docHeaderAt::keyB == docHeaderAt::keyA + 1);
static_assert(docHeaderAt::flags == docHeaderAt::keyB + 1);
static_assert(docHeaderAt::textColors == docHeaderAt::flags + 1);
static_assert(docHeaderAt::barColors == docHeaderAt::textColors + 1);
static_assert(docHeaderAt::totalLines == docHeaderAt::barColors + 1);
static_assert(docHeaderAt::indexSize == docHeaderAt::totalLines + 4);
static_assert(docHeaderAt::languageSize == docHeaderAt::indexSize + 4);
static_assert(docHeaderAt::title == docHeaderAt::languageSize + 4);
static_assert(docHeaderAt::exitNote == docHeaderAt::title + kDocTextFieldSize);

// Works on the bytes as stored, with flags and texts still scrambled, so no keys are needed. The
// magic and the sum field itself are left out, which is why a header can have a wrong magic and
// still a matching sum. The numeric fields are mixed with XOR and 32-bit additions; the 100 text
// bytes are then added as unsigned values.
uint32_t computeDocumentHeaderSum(const uint8_t* raw) {
  using namespace docHeaderAt;
  uint32_t s = readLe32(raw + checkValue) ^ (readLe32(raw + keyModifier) + raw[keyA]) ^ raw[keyB] ^
               uint32_t(raw[flags] + raw[textColors]) ^ (raw[barColors] + readLe32(raw + totalLines)) ^
               readLe32(raw + indexSize) ^ readLe32(raw + languageSize);
  for (int i = title; i < kDocHeaderSize; i++) s += raw[i];
  return s;
}

int decodeDocumentHeader(const uint8_t* raw, DocumentHeader* h) {
  using namespace docHeaderAt;
  // Clearing the struct also puts the terminating zero after title and exitNote, as the copies
  // below fill only 50 of their 51 bytes.
  memset(h, 0, sizeof *h);
  memcpy(h->magic, raw + magic, sizeof kDocMagic);
  int result = memcmp(raw + magic, kDocMagic, sizeof kDocMagic) == 0 ? 0 : -1;
  h->headerSum = readLe32(raw + headerSum);
  h->checkValue = readLe32(raw + checkValue);
  h->keyModifier = readLe32(raw + keyModifier);
  h->storedKeyA = raw[keyA];
  h->storedKeyB = raw[keyB];
  h->textColors = raw[textColors];
  h->barColors = raw[barColors];
  h->totalLines = int32_t(readLe32(raw + totalLines));
  h->indexSize = int32_t(readLe32(raw + indexSize));
  h->languageSize = int32_t(readLe32(raw + languageSize));
  // A sum mismatch replaces the -1 of a wrong magic, so -1 is returned only when the sum is right.
  if (computeDocumentHeaderSum(raw) != h->headerSum) result = 1;

  // Only the low byte of checkValue and of keyModifier takes part. Modified keys 0x0F and 0x3C,
  // for example, give stream start 0xCC and increment 0x0C, and a stored flags byte of 0x7B
  // decodes to 0x48.
  h->keyA = uint8_t(h->storedKeyA ^ uint8_t(h->checkValue));
  h->keyB = uint8_t(h->storedKeyB ^ uint8_t(h->keyModifier));
  uint8_t start = textStreamStart(h->keyA, h->keyB), inc = textStreamIncrement(h->keyA, h->keyB);
  memcpy(h->title, raw + title, kDocTextFieldSize);
  memcpy(h->exitNote, raw + exitNote, kDocTextFieldSize);
  AdditiveStream s{start, inc};
  streamDecodeReference(&s, reinterpret_cast<uint8_t*>(h->title), kDocTextFieldSize);
  // The exit note begins a new stream and does not go on from where the title ended.
  s = AdditiveStream{start, inc};
  streamDecodeReference(&s, reinterpret_cast<uint8_t*>(h->exitNote), kDocTextFieldSize);
  h->flags = uint8_t(raw[flags] - (h->keyA ^ h->keyB));
  return result;
}

// Ignores h->keyA, h->keyB and h->headerSum: the modified keys are derived again from the stored
// ones, and the sum is computed. Both text fields are copied at their full 50 bytes, so whatever
// follows a terminator is stored as well.
void encodeDocumentHeader(const DocumentHeader* h, uint8_t* raw) {
  using namespace docHeaderAt;
  memset(raw, 0, kDocHeaderSize);
  memcpy(raw + magic, h->magic, sizeof kDocMagic);
  writeLe32(raw + checkValue, h->checkValue);
  writeLe32(raw + keyModifier, h->keyModifier);
  raw[keyA] = h->storedKeyA;
  raw[keyB] = h->storedKeyB;
  uint8_t a = uint8_t(h->storedKeyA ^ uint8_t(h->checkValue));
  uint8_t b = uint8_t(h->storedKeyB ^ uint8_t(h->keyModifier));
  raw[flags] = uint8_t(h->flags + (a ^ b));
  raw[textColors] = h->textColors;
  raw[barColors] = h->barColors;
  writeLe32(raw + totalLines, uint32_t(h->totalLines));
  writeLe32(raw + indexSize, uint32_t(h->indexSize));
  writeLe32(raw + languageSize, uint32_t(h->languageSize));
  memcpy(raw + title, h->title, kDocTextFieldSize);
  memcpy(raw + exitNote, h->exitNote, kDocTextFieldSize);
  uint8_t start = textStreamStart(a, b), inc = textStreamIncrement(a, b);
  AdditiveStream s{start, inc};
  streamEncode(&s, raw + title, kDocTextFieldSize);
  s = AdditiveStream{start, inc};
  streamEncode(&s, raw + exitNote, kDocTextFieldSize);
  // Has to come last, because the sum covers the scrambled flags and texts.
  writeLe32(raw + headerSum, computeDocumentHeaderSum(raw));
}

// Adds up the section sizes in file order. For a block at 1000 with a 1226-byte language block, a
// font and 108 bytes of index, language is 1132, font 2358, index 6454 and text 6562. Without
// DOC_FONT the font section has size 0 and index equals font.
DocumentLayout documentLayout(const DocumentHeader* h, uint32_t documentOffset) {
  DocumentLayout l;
  l.header = int64_t(documentOffset);
  l.language = l.header + kDocHeaderSize;
  l.font = l.language + int64_t(h->languageSize);
  l.fontSize = (h->flags & DOC_FONT) ? kFontSize : 0;
  l.index = l.font + l.fontSize;
  l.text = l.index + int64_t(h->indexSize);
  // Unsigned arithmetic makes the wrap well defined; a negative size still subtracts, as -54
  // becomes 0xFFFFFFCA.
  l.textStart = int32_t(documentOffset + uint32_t(kDocHeaderSize) + uint32_t(h->languageSize) + uint32_t(l.fontSize) +
                        uint32_t(h->indexSize));
  return l;
}

// Reads all 50 bytes, so anything after the terminator changes the digest; hence the zero padding.
// It uses the stored keys, not the modified ones that the text stream takes.
int32_t documentPasswordDigest(const char* password50, uint8_t storedKeyA, uint8_t storedKeyB) {
  uint8_t buf[kDocPasswordMax];
  memcpy(buf, password50, kDocPasswordMax);
  AdditiveStream s{textStreamStart(storedKeyA, storedKeyB), textStreamIncrement(storedKeyA, storedKeyB)};
  streamEncode(&s, buf, sizeof buf);
  uint8_t acc[4] = {0, 0, 0, 0};
  // j carries on from one pass to the next. As 50 leaves 2 modulo 4, each pass starts two
  // accumulators further on, and the password bytes do not fall into the same ones every time.
  int j = 0;
  for (int pass = 0; pass < kPasswordDigestPasses; pass++)
    for (uint8_t b : buf) {
      acc[j] = uint8_t(acc[j] + b);
      j = (j + 1) & 3;
    }
  // A plain memset of a buffer that is not read again could be optimised away; explicit_bzero is
  // not.
  explicit_bzero(buf, sizeof buf);
  uint32_t d = 0;
  // The accumulators are joined as signed bytes, so one of 0x80 or more takes 1 from the byte
  // above: {0x80, 1, 0, 0} gives -128 + 256 = 128, not 0x180.
  for (int k = 0; k < 4; k++) d += uint32_t(int32_t(int8_t(acc[k]))) << (8 * k);
  return int32_t(d);
}

// ---- Language block -----------------------------------------------------------------

const LanguageEntryInfo kLanguageLayout[kLanguageEntries] = {
    {"escLabel", 10, 6},
    {"helpLabel", 10, 16},
    {"pageLabel", 10, 26},
    {"pageOfLabel", 5, 36},
    {"searchPrompt", 25, 41},
    {"searchingMessage", 50, 66},
    {"notFoundMessage", 50, 116},
    {"printerErrorMessage", 50, 166},
    {"printingNotice", 25, 216},
    {"fromPagePrompt", 25, 241},
    {"toPageLabel", 10, 266},
    {"printReadyMessage", 50, 276},
    {"jumpPrompt", 25, 326},
    {"jumpMessage", 50, 351},
    {"badDocumentMessage", 50, 401},
    {"damagedHeaderMessage", 50, 451},
    {"passwordPrompt", 25, 501},
    {"wrongPasswordMessage", 50, 526},
    {"startNotice", 65, 576},
    {"exitNoteLabel", 25, 641},
    {"helpTitle", 25, 666},
    {"helpFooter", 25, 691},
    {"keyHelp1", 23, 716},
    {"keyHelp2", 23, 739},
    {"keyHelp3", 23, 762},
    {"keyHelp4", 23, 785},
    {"keyHelp5", 23, 808},
    {"keyHelp6", 23, 831},
    {"keyHelp7", 23, 854},
    {"keyHelp8", 23, 877},
    {"keyHelp9", 23, 900},
    {"keyHelp10", 23, 923},
    {"keyHelp11", 23, 946},
    {"keyHelp12", 23, 969},
    {"keyHelp13", 23, 992},
    {"keyHelp14", 23, 1015},
    {"keyHelp15", 23, 1038},
    {"keyHelp16", 23, 1061},
    {"keyHelp17", 23, 1084},
    {"keyHelp18", 23, 1107},
    {"keyHelp19", 23, 1130},
    {"keyHelp20", 23, 1153},
    {"keyHelp21", 23, 1176},
    {"keyHelp22", 23, 1199},
};

// Adding i makes room for the terminators of the entries before it: entry 2 lies at 26 - 6 + 2 =
// 22, after two 11-byte slots. An index out of range gives nullptr.
char* languageSlot(LanguageTable* t, int i) {
  // Both sides are 1260 bytes. This checks the total only, so the struct's members must also be
  // kept in the order of kLanguageLayout.
  static_assert(sizeof(LanguageTable) == kLanguageSumOffset - kLanguageEntriesOffset + kLanguageEntries,
                "one slot byte per entry");
  if (i < 0 || i >= kLanguageEntries) return nullptr;
  // The slots lie back to back in table order, each one byte longer than its entry.
  return reinterpret_cast<char*>(t) + (kLanguageLayout[i].blockOffset - kLanguageEntriesOffset) + i;
}

int languageEntryIndex(const char* name) {
  for (int i = 0; i < kLanguageEntries; i++)
    if (strcmp(kLanguageLayout[i].name, name) == 0) return i;
  return -1;
}

int32_t languageBlockSum(const uint8_t* block) {
  uint32_t s = 0;
  // Bytes count as signed, so 0xFF adds -1. The tag is included, the entries are summed as stored,
  // and the sum field behind them is not part of it.
  for (int i = 0; i < kLanguageSumOffset; i++) s += uint32_t(int32_t(int8_t(block[i])));
  return int32_t(s);
}

int checkLanguageBlock(const uint8_t* block) {
  if (memcmp(block, kLanguageTag, sizeof kLanguageTag) != 0) return 1;
  return languageBlockSum(block) == int32_t(readLe32(block + kLanguageSumOffset)) ? 0 : 1;
}

// Does not check the tag or the sum; checkLanguageBlock does that on the same stored bytes. The
// stream restarts for each entry, so one can be decoded without the others, and the cleared extra
// byte ends an entry that fills its whole size.
void decodeLanguageEntries(const uint8_t* block, LanguageTable* t) {
  memset(t, 0, sizeof *t);
  for (int i = 0; i < kLanguageEntries; i++) {
    uint8_t* slot = reinterpret_cast<uint8_t*>(languageSlot(t, i));
    memcpy(slot, block + kLanguageLayout[i].blockOffset, size_t(kLanguageLayout[i].size));
    AdditiveStream s{kLanguageStreamStart, kLanguageStreamIncrement};
    streamDecodeReference(&s, slot, size_t(kLanguageLayout[i].size));
  }
}

void encodeLanguageBlock(const LanguageTable* t, uint8_t* block) {
  memset(block, 0, kLanguageBlockSize);
  memcpy(block, kLanguageTag, sizeof kLanguageTag);
  // languageSlot takes a non-const table, so the lookup goes through a copy.
  LanguageTable copy = *t;
  for (int i = 0; i < kLanguageEntries; i++) {
    uint8_t* dst = block + kLanguageLayout[i].blockOffset;
    const char* text = languageSlot(&copy, i);
    size_t size = size_t(kLanguageLayout[i].size);
    // Copying stops at the terminator, and the zeros left behind it are scrambled with the text.
    // An empty entry is therefore stored as 0x3D, 0x4E, 0x5F and so on, and decodes back to zeros.
    memcpy(dst, text, strnlen(text, size));
    AdditiveStream s{kLanguageStreamStart, kLanguageStreamIncrement};
    streamEncode(&s, dst, size);
  }
  writeLe32(block + kLanguageSumOffset, uint32_t(languageBlockSum(block)));
}

// ---- Index and font -------------------------------------------------------------------

void decodeIndexTitle(const uint8_t* entry54, char* title51) {
  memcpy(title51, entry54, kIndexTitleSize);
  // The terminator lies outside the decoded 50 bytes, so title51 needs room for 51.
  title51[kIndexTitleSize] = 0;
  AdditiveStream s{kIndexStreamStart, kIndexStreamIncrement};
  streamDecodeReference(&s, reinterpret_cast<uint8_t*>(title51), kIndexTitleSize);
}

// Cuts the title at 50 bytes and pads a shorter one with zeros before scrambling. The offset is
// written unscrambled, as the stream covers only the title.
void encodeIndexEntry(const char* title, int32_t offset, uint8_t* entry54) {
  memset(entry54, 0, kIndexEntrySize);
  memcpy(entry54, title, strnlen(title, kIndexTitleSize));
  AdditiveStream s{kIndexStreamStart, kIndexStreamIncrement};
  streamEncode(&s, entry54, kIndexTitleSize);
  writeLe32(entry54 + kIndexOffsetAt, uint32_t(offset));
}

// Works in place, so a second call on the same buffer would subtract the keys again; encodeFont
// undoes exactly one call.
void decodeFont(uint8_t* font4096) {
  AdditiveStream s{kFontStreamStart, kFontStreamIncrement};
  streamDecode(&s, font4096, kFontSize);
}

void encodeFont(uint8_t* font4096) {
  AdditiveStream s{kFontStreamStart, kFontStreamIncrement};
  streamEncode(&s, font4096, kFontSize);
}
