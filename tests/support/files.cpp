/*
 * Moves whole files between disk and memory for the tests and makes the data that they put there.
 * The byte-vector forms go through the string forms, so both share the same open, loop and failure
 * behaviour. Reading is lenient and gives an empty result, while writing fails the test.
 */
#include "tests/support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

std::string readFile(const std::string& path) {
  std::string s;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  close(fd);
  return s;
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0) << path;
  size_t done = 0;
  // A write may take fewer bytes than asked, so the loop goes on from done; an error ends it and
  // shows as a size mismatch once fd is closed.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  ASSERT_EQ(done, bytes.size()) << path;
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::string s = readFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()), 0755);
}

size_t unusedProgramByte(const std::string& image) {
  EXPECT_GE(image.size(), 64u);
  EXPECT_EQ(image.compare(0, 4,
                          "\x7f"
                          "ELF"),
            0);
  uint64_t sectionHeaders = 0;
  if (image.size() >= 64) memcpy(&sectionHeaders, image.data() + 0x28, 8);
  // The flags of section 1 (section 0 is the empty one).
  size_t at = size_t(sectionHeaders) + 64 + 8;
  EXPECT_LT(at, image.size());
  return at < image.size() ? at : image.size() / 2;
}

std::string pseudoRandom(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) {
    // Unsigned overflow wraps, so the sequence is the same everywhere; seed 1 becomes 1103527590
    // and gives the byte 0xC6.
    seed = seed * 1103515245u + 12345u;
    s[i] = char(seed >> 16);
  }
  return s;
}
