// The one 32-bit file sum: integrity checker, self-checks and vrn-pkg all use it.
// Each byte b is XORed with a mask p AND NOT q from a three-byte generator and
// added sign-extended; the generator runs on across calls.
#pragma once
#include <cstddef>
#include <cstdint>

// The generator's start values. Changing them changes every sum: the checker's
// expected sums and every seal.
inline constexpr uint8_t kSumSeedP = 0x1B;
inline constexpr uint8_t kSumSeedQ = 0x64;
inline constexpr uint8_t kSumSeedR = 0xC3;

struct FileSumState {
  int32_t sum;
  uint8_t p, q, r;
};

void fileSumInit(FileSumState* s);
// Fast path; bit for bit equal to fileSumUpdateReference.
void fileSumUpdate(FileSumState* s, const uint8_t* data, size_t n);
// Plain byte-by-byte form, kept as the reference for tests.
void fileSumUpdateReference(FileSumState* s, const uint8_t* data, size_t n);

// The kernel behind fileSumUpdate, chosen from the CPU at first use; tests and
// benchmarks pin each in turn. Returns -1 (keeping the current one) when the CPU
// lacks it.
enum FileSumKernel { kSumKernelAuto, kSumKernelTable, kSumKernelSse2, kSumKernelAvx2 };
int fileSumSelectKernel(int kernel);

// Sums the first n bytes of an open descriptor from offset 0 in 60000-byte blocks.
// Returns 0 on success, -1 on a read error.
int sumFileHead(int fd, int64_t n, int32_t* result);
