// The record every exit path takes the half-written output from: each path that runs
// after another (a signal, then the exit handlers) must find nothing left to remove.
#include "platform/pending_removal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal.h"

namespace {

TEST(PendingRemoval, TakenOnceWithItsDescriptor) {
  termSetPendingRemoval(".OUT.VRN.ab12", 7);
  int fd = 0;
  const char* path = takePendingRemoval(&fd);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), ".OUT.VRN.ab12");
  EXPECT_EQ(fd, 7);
  EXPECT_EQ(takePendingRemoval(&fd), nullptr);
  EXPECT_EQ(fd, -1);
}

TEST(PendingRemoval, ClearedOrReplacedBeforeAnExit) {
  int fd = 0;
  termSetPendingRemoval("first", 3);
  termSetPendingRemoval(nullptr, 3);
  EXPECT_EQ(takePendingRemoval(&fd), nullptr) << "a linked output is no longer removed";
  EXPECT_EQ(fd, -1);

  termSetPendingRemoval("first", 3);
  termSetPendingRemoval("second");
  const char* path = takePendingRemoval(&fd);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), "second");
  EXPECT_EQ(fd, -1) << "the first file's descriptor is not closed for the second";
}

TEST(PendingRemoval, PathTooLongToKeepIsNoRemoval) {
  termSetPendingRemoval(std::string(5000, 'x').c_str(), 4);
  int fd = 0;
  EXPECT_EQ(takePendingRemoval(&fd), nullptr) << "never a cut path, which could name another file";
  EXPECT_EQ(fd, -1);
}

}  // namespace
