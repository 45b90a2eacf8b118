// The document block appended to the viewer, as the viewer and vrn-pkg both read and
// write it: header, additive streams, language table, index records and font. No state.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Constants of the block (docs/formats.md) -------------------------------------
// Changing any of them makes existing documents unreadable.
inline constexpr uint8_t kDocMagic[3] = {0x42, 0x52, 0xA7};
inline constexpr int kDocHeaderSize = 132;
inline constexpr int kDocTextFieldSize = 50;  // title, exitNote
inline constexpr char kLanguageTag[6] = {'B', 'R', '!', 'L', 'N', 'G'};
inline constexpr int kLanguageBlockSize = 1226;
inline constexpr int kLanguageEntriesOffset = 6;  // within the language block
inline constexpr int kLanguageSumOffset = 1222;   // within the language block
inline constexpr int kFontSize = 4096;
inline constexpr int kIndexEntrySize = 54;
inline constexpr int kIndexTitleSize = 50;              // the title comes first in a record
inline constexpr int kIndexOffsetAt = kIndexTitleSize;  // then the signed 32-bit target
inline constexpr uint8_t kLanguageStreamStart = 0x3D;
inline constexpr uint8_t kLanguageStreamIncrement = 0x11;
inline constexpr uint8_t kIndexStreamStart = 0xA5;
inline constexpr uint8_t kIndexStreamIncrement = 0x07;
inline constexpr uint8_t kFontStreamStart = 0x6E;
inline constexpr uint8_t kFontStreamIncrement = 0x35;
inline constexpr int kPasswordDigestPasses = 9;
inline constexpr int kDocPasswordMax = 50;
// Lines of the text end with CR LF; only the CR is counted.
inline constexpr uint8_t kCR = 0x0D;
inline constexpr uint8_t kLF = 0x0A;
// A displayed line holds at most this many cells, in either encoding.
inline constexpr int kLineCellLimit = 137;
// A stored line's bytes with its CR LF: the viewer finds a line start no further back.
// UTF-8 takes up to four bytes a cell and a mark more, so its lines may be longer.
inline constexpr int kCp437LineBytes = 270;
inline constexpr int kUtf8LineBytes = 1096;

// The flag bits, after decoding.
inline constexpr uint8_t DOC_PRINT = 0x04;
inline constexpr uint8_t DOC_FONT = 0x08;
inline constexpr uint8_t DOC_NOTICE = 0x10;
inline constexpr uint8_t DOC_PASSWORD = 0x20;
// The text, the title, the index titles, the exit note and the interface texts are
// UTF-8; without it they are code page 437, one byte a character.
inline constexpr uint8_t DOC_UTF8 = 0x40;
inline constexpr uint8_t DOC_EXIT_NOTE = 0x80;

// Where each field of the stored header starts; the fields follow one another
// without gaps, in this order, little-endian.
namespace docHeaderAt {
inline constexpr int magic = 0;          // 3 bytes
inline constexpr int headerSum = 3;      // 4
inline constexpr int checkValue = 7;     // 4
inline constexpr int keyModifier = 11;   // 4
inline constexpr int keyA = 15;          // 1, as stored
inline constexpr int keyB = 16;          // 1, as stored
inline constexpr int flags = 17;         // 1, scrambled
inline constexpr int textColors = 18;    // 1
inline constexpr int barColors = 19;     // 1
inline constexpr int totalLines = 20;    // 4, signed
inline constexpr int indexSize = 24;     // 4, signed
inline constexpr int languageSize = 28;  // 4, signed
inline constexpr int title = 32;         // 50, scrambled
inline constexpr int exitNote = 82;      // 50, scrambled
}  // namespace docHeaderAt
static_assert(docHeaderAt::exitNote + kDocTextFieldSize == kDocHeaderSize);

struct AdditiveStream {
  uint8_t value;
  uint8_t increment;
};
// Decoding: plain = stored - value, then value += increment. Encoding adds.
void streamDecode(AdditiveStream* s, uint8_t* data, size_t n);
void streamEncode(AdditiveStream* s, uint8_t* data, size_t n);
// Plain byte-by-byte decode, the reference for the fast path.
void streamDecodeReference(AdditiveStream* s, uint8_t* data, size_t n);

struct DocumentHeader {
  uint8_t magic[3];
  uint32_t headerSum;
  uint32_t checkValue;
  uint32_t keyModifier;
  uint8_t keyA, keyB;              // modified: keyA' and keyB'
  uint8_t storedKeyA, storedKeyB;  // as stored, for the password digest
  uint8_t flags;                   // decoded
  uint8_t textColors, barColors;
  int32_t totalLines;
  int32_t indexSize;
  int32_t languageSize;
  char title[kDocTextFieldSize + 1];     // decoded, zero-terminated
  char exitNote[kDocTextFieldSize + 1];  // decoded, zero-terminated
};

// 44 entries, each in a slot one byte longer than its stored size.
struct LanguageTable {
  char escLabel[11], helpLabel[11], pageLabel[11], pageOfLabel[6];
  char searchPrompt[26], searchingMessage[51], notFoundMessage[51], printerErrorMessage[51];
  char printingNotice[26], fromPagePrompt[26], toPageLabel[11], printReadyMessage[51];
  char jumpPrompt[26], jumpMessage[51], badDocumentMessage[51], damagedHeaderMessage[51];
  char passwordPrompt[26], wrongPasswordMessage[51], startNotice[66], exitNoteLabel[26];
  char helpTitle[26], helpFooter[26];
  char keyHelp[22][24];
};

// Layout of the language table: name, stored size, offset within the block.
struct LanguageEntryInfo {
  const char* name;
  int size;
  int blockOffset;
};
inline constexpr int kLanguageEntries = 44;
extern const LanguageEntryInfo kLanguageLayout[kLanguageEntries];
// Slot of entry i (0-based, table order) inside a LanguageTable.
char* languageSlot(LanguageTable* t, int i);

// The text stream's key values derived from the modified keys.
inline uint8_t textStreamStart(uint8_t keyA, uint8_t keyB) { return uint8_t(~(keyA ^ keyB)); }
inline uint8_t textStreamIncrement(uint8_t keyA, uint8_t keyB) { return uint8_t(keyA & keyB); }

// Header sum S over the stored (raw) 132 header bytes.
uint32_t computeDocumentHeaderSum(const uint8_t* raw132);
// Digest of a document password (50-byte buffer, zero-padded) under the stored keys.
int32_t documentPasswordDigest(const char* password50, uint8_t storedKeyA, uint8_t storedKeyB);
// Signed byte sum of the first 1222 language block bytes.
int32_t languageBlockSum(const uint8_t* block1222);

// ---- Pure format helpers (no viewer state) ------------------------------------------
// The portable word-at-a-time decode, checked against the reference like the SIMD one.
void streamDecodePortable(AdditiveStream* s, uint8_t* data, size_t n);
// The text stream positioned for the byte at absolute offset `offset`.
AdditiveStream textStreamAt(const DocumentHeader* h, int32_t textStart, int32_t offset);
// Decodes 132 stored header bytes; 0 valid, -1 wrong magic with a matching sum, 1 sum
// mismatch. Every field is decoded whatever the result.
int decodeDocumentHeader(const uint8_t* raw132, DocumentHeader* h);
// The inverse: from magic, checkValue, keyModifier, storedKeyA/B, the plain flags,
// colours, counts, title and exitNote; computes the header sum.
void encodeDocumentHeader(const DocumentHeader* h, uint8_t* raw132);
// Where the sections of a block lie in its file, from the decoded header: each an
// absolute offset, summed in 64 bits so that no field can wrap it. A damaged header
// can place a section before the block or past the end of the file; callers check.
struct DocumentLayout {
  int64_t header;     // documentOffset
  int64_t language;   // header + 132
  int64_t font;       // language + languageSize
  int32_t fontSize;   // 4096 with DOC_FONT, else 0
  int64_t index;      // font + fontSize
  int64_t text;       // index + indexSize; the text runs to the end of the file
  int32_t textStart;  // text as the viewer addresses it: the same sum in 32 bits, wrapping
};
DocumentLayout documentLayout(const DocumentHeader* h, uint32_t documentOffset);
// Entry index of a language entry name, or -1.
int languageEntryIndex(const char* name);
// 0 when the tag and the sum of a 1226-byte language block are right, else 1.
int checkLanguageBlock(const uint8_t* block1226);
// The 44 entries of a language block, decoded into their slots.
void decodeLanguageEntries(const uint8_t* block1226, LanguageTable* t);
// A whole language block (tag, scrambled entries, sum) from a table.
void encodeLanguageBlock(const LanguageTable* t, uint8_t* block1226);
// One index record: title decoded into 51 bytes (zero-terminated).
void decodeIndexTitle(const uint8_t* entry54, char* title51);
void encodeIndexEntry(const char* title, int32_t offset, uint8_t* entry54);
// The font section's stream, as one run over the 4096 bytes.
void decodeFont(uint8_t* font4096);
void encodeFont(uint8_t* font4096);
