// Build-time constants shared by the three programs and vrn-pkg.
// Changing any of them makes existing archives or documents unreadable.
#pragma once
#include <cstdint>

// ---- Archive format -------------------------------------------------------
inline constexpr uint8_t kArchiveMagic[6] = {'V', 'R', 'N', '!', 0x0D, 0x0A};
inline constexpr int kArchiveHeaderSize = 44;
inline constexpr int kArchiveChecksOffset = 28;
inline constexpr uint8_t kNameScrambleStart = 0x5B;
inline constexpr uint8_t kNameScrambleStep = 0x2F;
// How many times the whole password is added into key arrays 0..5.
inline constexpr int kKeyPassCounts[6] = {3, 5, 7, 2, 6, 4};
inline constexpr int kBlockSize = 60000;
inline constexpr int kMaxPassword = 60;

// ---- Document block -------------------------------------------------------
inline constexpr uint8_t kDocMagic[3] = {0x42, 0x52, 0xA7};
inline constexpr int kDocHeaderSize = 132;
inline constexpr char kLanguageTag[6] = {'B', 'R', '!', 'L', 'N', 'G'};
inline constexpr int kLanguageBlockSize = 1226;
inline constexpr int kLanguageSumOffset = 1222;  // within the language block
inline constexpr int kFontSize = 4096;
inline constexpr int kIndexEntrySize = 54;
inline constexpr int kIndexTitleSize = 50;
inline constexpr int kDocTextFieldSize = 50;  // title, exitNote
inline constexpr uint8_t kLanguageStreamStart = 0x3D;
inline constexpr uint8_t kLanguageStreamIncrement = 0x11;
inline constexpr uint8_t kIndexStreamStart = 0xA5;
inline constexpr uint8_t kIndexStreamIncrement = 0x07;
inline constexpr uint8_t kFontStreamStart = 0x6E;
inline constexpr uint8_t kFontStreamIncrement = 0x35;
inline constexpr int kPasswordDigestPasses = 9;
inline constexpr int kDocPasswordMax = 50;

inline constexpr uint8_t DOC_PRINT = 0x04;
inline constexpr uint8_t DOC_FONT = 0x08;
inline constexpr uint8_t DOC_NOTICE = 0x10;
inline constexpr uint8_t DOC_PASSWORD = 0x20;
inline constexpr uint8_t DOC_EXIT_NOTE = 0x80;

// ---- File sum (integrity checker, self-checks, vrn-pkg) -------------------
inline constexpr uint8_t kSumSeedP = 0x1B;
inline constexpr uint8_t kSumSeedQ = 0x64;
inline constexpr uint8_t kSumSeedR = 0xC3;

// ---- Versions and banners -------------------------------------------------
inline constexpr const char kAuthorText[] = "Varkelon Project";
