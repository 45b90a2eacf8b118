// Fast scans over descrambled text: line ends for movement, counting and vrn-pkg.
#pragma once
#include <cstddef>
#include <cstdint>

// Index of the first `byte` in data[0..n), or -1; and the count of `byte` there.
int32_t findByte(const uint8_t* data, int32_t n, uint8_t byte);
int32_t countByte(const uint8_t* data, int32_t n, uint8_t byte);
// The same count over any length (vrn-pkg's line count), and its portable form.
int64_t countByteLong(const uint8_t* data, size_t n, uint8_t byte);
int64_t countBytePortable(const uint8_t* data, size_t n, uint8_t byte);
