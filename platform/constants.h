// Build-time constants that the platform layer and more than one program share. Each
// file format keeps its own in its header: archive/archive_format.h, archive/cipher.h,
// format/doc_format.h, format/file_sum.h, format/seal.h (docs/formats.md).
#pragma once
#include <cstdint>

// The 60000-byte blocks of the archive's data pass and of the file sum.
inline constexpr int kBlockSize = 60000;

// ---- Versions and banners -------------------------------------------------
inline constexpr const char kAuthorText[] = "Varkelon Project";
