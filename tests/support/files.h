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

// The same as bytes; written executable, as the package's programs are.
std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A byte of a program's image that the loader never maps: inside the compiler's note
// (the .comment section, "GCC: (..."). Changed, the program runs as before but its sum
// no longer matches; a byte at a fixed place may instead land in code or data the
// program needs first (the sanitizers' metadata, say) and stop it before its check.
// The middle of the image where there is no such note.
size_t unmappedByteOffset(const std::string& image);
