// Code page 437 <-> Unicode, all 256 glyphs (0x01-0x1F and 0x7F as their graphics).
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint16_t kCp437ToUnicode[256];

// Unicode code point -> code page 437 byte, or -1 when it has none. Byte 0 maps to U+0000.
int unicodeToCp437(uint32_t codePoint);

// UTF-8 encoding of one code page 437 glyph; returns its length (1 to 3).
int cp437ToUtf8(uint8_t byte, char out[4]);

// True when the locale's character set is UTF-8 (LC_ALL, LC_CTYPE, LANG).
bool localeIsUtf8(void);

// One code page 437 byte as text output shows it, so that no control byte reaches a
// terminal raw (it would act as a command there): printable ASCII as itself; else its
// glyph where the locale is UTF-8, elsewhere bytes 0xA0-0xFF as themselves and the rest
// (also 0x80-0x9F, controls to an 8-bit terminal) as "?". Returns the length (1 to 3).
int shownGlyph(uint8_t byte, bool utf8, char out[4]);

// File names between the host (UTF-8) and DOS (code page 437, one byte a character).
// To code page 437: a character that it lacks, a control character, and each byte of
// an invalid sequence become '_'. Back: every byte as its character, so a name on disk
// is always valid UTF-8. Both cut whole characters only and always terminate.
void nameToCp437(const char* utf8, char* out, size_t cap);
void nameToUtf8(const char* cp437, char* out, size_t cap);

// Decodes one UTF-8 sequence; returns bytes used (1-4), 0 when incomplete, -1 when invalid.
int decodeUtf8(const uint8_t* s, size_t n, uint32_t* codePoint);
