// Whole files in and out, for fixtures and for comparing what a program wrote.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

std::string readFile(const std::string& path);  // "" when missing
// A test failure when it cannot be written.
void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
bool fileExists(const std::string& path);
// Names in a folder (without . and ..), sorted.
std::vector<std::string> listDir(const std::string& path);

// A byte of a program's file that nothing reads when it starts (in its ELF section
// headers), so that a copy with that byte changed starts and fails only its own check;
// a byte picked at random may break the start itself (a sanitizer's tables). Needs
// the first 64 bytes of the file.
size_t unusedProgramByte(const std::string& image);

// n bytes of a fixed pseudo-random sequence from seed: test data that repeats.
std::string pseudoRandom(size_t n, uint32_t seed);

// The same as bytes; written executable, as the package's programs are.
std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
