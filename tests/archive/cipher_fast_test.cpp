// The fast data path against the plain formulas, bit for bit: data, state, both sums.
#include "archive/cipher_fast.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// 0 is the dispatching entry point (encryptWords/decryptWords); 4 and 8 force a width.
std::vector<int> widthsToTry() {
  // Width 4 is forced without asking. Width 8 joins only where cipherLanesSupported reports it, so
  // a run elsewhere says nothing about the wide code.
  std::vector<int> w = {0, 4};
  if (cipherLanesSupported(8)) w.push_back(8);
  return w;
}

void encryptFast(CipherState* st, uint32_t* w, int count, int lanes) {
  if (lanes == 0) encryptWords(st, w, count);
  else encryptWordsLanes(st, w, count, lanes);
}

void decryptFast(CipherState* st, uint32_t* w, int count, int tailBytes, int lanes) {
  if (lanes == 0) decryptWords(st, w, count, tailBytes);
  else decryptWordsLanes(st, w, count, tailBytes, lanes);
}

std::string randomPassword(std::mt19937& rng) {
  // One to 60 printable characters, the length that fits the 61-byte buffer in keyedState with its
  // terminator.
  std::string pw(std::uniform_int_distribution<int>(1, 60)(rng), ' ');
  for (char& c : pw) c = char(std::uniform_int_distribution<int>(32, 126)(rng));
  return pw;
}

CipherState keyedState(std::mt19937& rng) {
  // The zero fill ends the password and gives the bytes behind it a fixed value, whatever its
  // length.
  char buf[61] = {};
  std::string pw = randomPassword(rng);
  memcpy(buf, pw.data(), pw.size());
  uint32_t key[6];
  deriveKeyWords(buf, key);
  CipherState st;
  initCipher(&st, key, uint32_t(rng()));
  return st;
}

std::vector<uint32_t> randomWords(std::mt19937& rng, int count) {
  // A count of -1 stands for no words. Cast straight to size_t it would ask for an enormous
  // vector.
  std::vector<uint32_t> w(size_t(count > 0 ? count : 0));
  for (uint32_t& x : w) x = uint32_t(rng());
  return w;
}

::testing::AssertionResult sameState(const CipherState& fast, const CipherState& ref) {
  // f, r and names are matched by index, so a new field has to go into the same place in all
  // three.
  const uint32_t f[8] = {fast.s0, fast.s1, fast.s2, fast.s3, fast.s4, fast.s5, fast.plainSum, fast.keySum};
  const uint32_t r[8] = {ref.s0, ref.s1, ref.s2, ref.s3, ref.s4, ref.s5, ref.plainSum, ref.keySum};
  const char* names[8] = {"s0", "s1", "s2", "s3", "s4", "s5", "plainSum", "keySum"};
  for (int i = 0; i < 8; i++)
    if (f[i] != r[i]) return ::testing::AssertionFailure() << names[i] << ": fast " << f[i] << ", reference " << r[i];
  return ::testing::AssertionSuccess();
}

// Every count up to two short tiles of the widest form, the edges of the short and
// long tiles at both widths, a whole block and odd lengths between.
std::vector<int> lengthClasses() {
  std::vector<int> n;
  for (int i = -1; i <= 64; i++) n.push_back(i);  // -1: nothing to do
  // Gives lengths around a tile, for 64 the values 63, 65 and 67. The exact lengths 32, 64, 1024,
  // 2048 and 4096 come from the loops before and after.
  for (int tile : {32, 64, 1024, 2048, 2048 + 64, 4096})
    for (int d : {-1, 1, 3}) n.push_back(tile + d);
  for (int x : {127, 128, 129, 777, 1024, 2048, 4096, 5003, 14999, 15000, 15001}) n.push_back(x);
  return n;
}

TEST(CipherFast, EncryptMatchesReferenceForEveryLengthClass) {
  // The seed is fixed, so a failure repeats. The generator runs on through all cases, so the data
  // of one case depends on the draws before it and changes when the lists above do.
  std::mt19937 rng(11);
  for (int lanes : widthsToTry())
    for (int count : lengthClasses()) {
      CipherState ref = keyedState(rng);
      CipherState fast = ref;
      // Both paths work in place, so each needs its own copy of the same words. For counts of 0
      // and -1 the vectors are empty and data() may be null, which both must accept.
      std::vector<uint32_t> a = randomWords(rng, count), b = a;
      encryptWordsReference(&ref, a.data(), count);
      encryptFast(&fast, b.data(), count, lanes);
      ASSERT_EQ(a, b) << "lanes " << lanes << " count " << count;
      ASSERT_TRUE(sameState(fast, ref)) << "lanes " << lanes << " count " << count;
    }
}

TEST(CipherFast, DecryptMatchesReferenceForEveryLengthClassAndTail) {
  std::mt19937 rng(12);
  for (int lanes : widthsToTry())
    for (int count : lengthClasses())
      for (int tailBytes = 0; tailBytes <= 3; tailBytes++) {
        CipherState ref = keyedState(rng);
        CipherState fast = ref;
        // Random words serve as ciphertext: the comparison is between two decryptions, so no
        // matching plain text is needed. A tailBytes of 0 means that the last word is whole.
        std::vector<uint32_t> a = randomWords(rng, count), b = a;
        decryptWordsReference(&ref, a.data(), count, tailBytes);
        decryptFast(&fast, b.data(), count, tailBytes, lanes);
        ASSERT_EQ(a, b) << "lanes " << lanes << " count " << count << " tail " << tailBytes;
        ASSERT_TRUE(sameState(fast, ref)) << "lanes " << lanes << " count " << count << " tail " << tailBytes;
      }
}

// The data pass calls once per block and carries the state on; sums must add up
// across calls, and a call may start anywhere in the step sequence.
TEST(CipherFast, ChainedCallsCarryTheStateAsTheReferenceDoes) {
  std::mt19937 rng(13);
  for (int lanes : widthsToTry())
    for (int round = 0; round < 20; round++) {
      CipherState refE = keyedState(rng);
      // Four states start from one key, a reference and a fast one for each direction. They are
      // never set back between calls, so a slip in one call also shows in the later ones.
      CipherState fastE = refE, refD = refE, fastD = refE;
      std::vector<int> calls;
      int blocks = std::uniform_int_distribution<int>(0, 3)(rng);
      for (int i = 0; i < blocks; i++) calls.push_back(15000);
      for (int i = 0; i < 4; i++) calls.push_back(std::uniform_int_distribution<int>(0, 3000)(rng));
      for (size_t i = 0; i < calls.size(); i++) {
        int c = calls[i];
        // d and e are copied before a and b are encrypted, so the decrypting pair works on the
        // random words themselves and not on the result of the encryption.
        std::vector<uint32_t> a = randomWords(rng, c), b = a, d = a, e = a;
        encryptWordsReference(&refE, a.data(), c);
        encryptFast(&fastE, b.data(), c, lanes);
        ASSERT_EQ(a, b) << "lanes " << lanes << " round " << round;
        ASSERT_TRUE(sameState(fastE, refE)) << "lanes " << lanes << " round " << round;
        // Only the last call may have a partial word, since a cut word can only stand at the end
        // of the data. That call can also have a count of 0, and then there is no word for the
        // tail to apply to.
        int tail = i + 1 == calls.size() ? 3 : 0;
        decryptWordsReference(&refD, d.data(), c, tail);
        decryptFast(&fastD, e.data(), c, tail, lanes);
        ASSERT_EQ(d, e) << "lanes " << lanes << " round " << round;
        ASSERT_TRUE(sameState(fastD, refD)) << "lanes " << lanes << " round " << round;
      }
    }
}

// A last word stored with only its low bytes: the high bytes come back as zero and
// plainSum matches the encryption's, which summed the zero-filled word.
TEST(CipherFast, PartialLastWordRoundTrips) {
  std::mt19937 rng(14);
  for (int lanes : widthsToTry())
    for (int count : {1, 64, 65, 2048, 15000})
      for (int tailBytes = 1; tailBytes <= 3; tailBytes++) {
        CipherState enc = keyedState(rng);
        CipherState dec = enc;
        std::vector<uint32_t> plain = randomWords(rng, count);
        // With tailBytes 1 a last word of 0xAABBCCDD becomes 0x000000DD, which is the value the
        // encryption adds to plainSum.
        plain.back() = keepLowBytes(plain.back(), tailBytes);
        std::vector<uint32_t> w = plain;
        encryptFast(&enc, w.data(), count, lanes);
        w.back() = keepLowBytes(w.back(), tailBytes);  // the bytes never written
        // The missing high bytes would decrypt to noise. They have to be cleared before the word
        // is summed, or plainSum would differ from the encryption's even though the stored bytes
        // are right.
        decryptFast(&dec, w.data(), count, tailBytes, lanes);
        EXPECT_EQ(w, plain) << "lanes " << lanes << " count " << count << " tail " << tailBytes;
        EXPECT_EQ(dec.plainSum, enc.plainSum);
        EXPECT_EQ(dec.keySum, enc.keySum);
      }
}

TEST(CipherFast, AMisalignedBufferIsHandled) {
  std::mt19937 rng(15);
  for (int lanes : widthsToTry()) {
    CipherState ref = keyedState(rng);
    CipherState fast = ref;
    // The extra word lets the fast copy start 4 bytes into the vector's storage: aligned for a
    // uint32_t, but off the boundary that a wide load might count on.
    std::vector<uint32_t> a = randomWords(rng, 5000), b(5001);
    std::copy(a.begin(), a.end(), b.begin() + 1);
    encryptWordsReference(&ref, a.data(), 5000);
    encryptFast(&fast, b.data() + 1, 5000, lanes);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin() + 1)) << "lanes " << lanes;
    EXPECT_TRUE(sameState(fast, ref)) << "lanes " << lanes;
  }
}

// The plain formulas themselves, worked by hand from state 1..6.
TEST(CipherReference, KeyWordAndStepByHand) {
  // The fields are s0 to s5, then plainSum and keySum. Starting keySum at 100 shows that a step
  // adds to it.
  CipherState st = {1, 2, 3, 4, 5, 6, 0, 100};
  EXPECT_EQ(keystreamWord(&st), 3u);
  advanceState(&st);
  // In these numbers s1 to s4 have each grown by the old s5, 6, and s5 is 1 + 6. keySum has grown
  // by 84, which is the sum of the six new words: 39 + 8 + 9 + 10 + 11 + 7.
  EXPECT_TRUE(sameState(st, CipherState{39, 8, 9, 10, 11, 7, 0, 184}));
}

// The key word also has a form with NOTs; both must agree on any state.
TEST(CipherReference, KeyWordEqualsItsFormWithNots) {
  std::mt19937 rng(17);
  for (int i = 0; i < 10000; i++) {
    CipherState st = {
        uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), 0, 0};
    // The NOTs on s3 and on the AND term cancel each other in the XOR, while the one on s4 stays
    // as a mask. For the state 1..6 this is ((3 ^ 4 ^ 0) & ~5) ^ (3 ^ 2) = 2 ^ 1 = 3, the value
    // worked by hand above.
    uint32_t k = (((st.s2 ^ ~st.s3) ^ ~((st.s4 ^ st.s3) & st.s1)) & ~st.s4) ^ (st.s2 ^ st.s1);
    ASSERT_EQ(keystreamWord(&st), k);
  }
}

}  // namespace
