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
