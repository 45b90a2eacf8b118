#include "platform/keys.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct KeyCase {
  const char* name;
  const char* bytes;
  uint16_t code;
};

// One complete key as a terminal sends it, decoded with the Alt prefix allowed (the
// terminal source) and the whole sequence at hand.
const KeyCase kKeyCases[] = {
    // Plain characters and control keys.
    {"a", "a", 0x1E61},
    {"A", "A", 0x1E41},
    {"z", "z", 0x2C7A},
    {"1", "1", 0x0231},
    {"0", "0", 0x0B30},
    {"space", " ", 0x3920},
    {"f", "f", 0x2166},
    {"F", "F", 0x2146},
    {"m", "m", 0x326D},
    {"o", "o", 0x186F},
    {"slash", "/", 0x352F},
    {"minus", "-", 0x0C2D},
    {"tilde", "~", 0x297E},
    {"Enter CR", "\r", KEY_ENTER},
    {"Enter LF", "\n", KEY_ENTER},
    {"Enter CR LF", "\r\n", KEY_ENTER},
    {"Backspace DEL", "\x7f", KEY_BACKSPACE},
    {"Backspace BS", "\x08", KEY_BACKSPACE},
    {"Tab", "\t", KEY_TAB},
    {"Ctrl+P", "\x10", KEY_CTRL_P},
    {"Ctrl+A", "\x01", 0x1E01},
    {"Ctrl+Z", "\x1a", 0x2C1A},
    {"Ctrl+backslash", "\x1c", 0x2B1C},
    // xterm, tmux and screen: CSI forms.
    {"Up", "\x1b[A", KEY_UP},
    {"Down", "\x1b[B", KEY_DOWN},
    {"Right", "\x1b[C", KEY_RIGHT},
    {"Left", "\x1b[D", KEY_LEFT},
    {"Home CSI H", "\x1b[H", KEY_HOME},
    {"End CSI F", "\x1b[F", KEY_END},
    {"Home CSI 1~", "\x1b[1~", KEY_HOME},
    {"End CSI 4~", "\x1b[4~", KEY_END},
    {"Insert", "\x1b[2~", KEY_INSERT},
    {"Delete", "\x1b[3~", KEY_DELETE},
    {"PgUp", "\x1b[5~", KEY_PGUP},
    {"PgDn", "\x1b[6~", KEY_PGDN},
    {"Ctrl+Left", "\x1b[1;5D", KEY_CTRL_LEFT},
    {"Ctrl+Right", "\x1b[1;5C", KEY_CTRL_RIGHT},
    {"Ctrl+Shift+Right", "\x1b[1;6C", KEY_CTRL_RIGHT},
    {"Ctrl+Up", "\x1b[1;5A", 0x8D00},
    {"Ctrl+Home", "\x1b[1;5H", KEY_CTRL_HOME},
    {"Ctrl+End", "\x1b[1;5F", KEY_CTRL_END},
    {"Ctrl+PgUp", "\x1b[5;5~", KEY_CTRL_PGUP},
    {"Ctrl+PgDn", "\x1b[6;5~", KEY_CTRL_PGDN},
    {"Shift+Up is Up", "\x1b[1;2A", KEY_UP},
    {"Alt+Up", "\x1b[1;3A", 0x9800},
    {"Alt+Ctrl+Left", "\x1b[1;7D", 0x9B00},
    {"old modifier form", "\x1b[5C", KEY_CTRL_RIGHT},
    {"F1 SS3", "\x1bOP", KEY_F1},
    {"F2 SS3", "\x1bOQ", 0x3C00},
    {"F3 SS3", "\x1bOR", 0x3D00},
    {"F4 SS3", "\x1bOS", 0x3E00},
    {"F5", "\x1b[15~", 0x3F00},
    {"F6", "\x1b[17~", 0x4000},
    {"F7", "\x1b[18~", 0x4100},
    {"F8", "\x1b[19~", 0x4200},
    {"F9", "\x1b[20~", 0x4300},
    {"F10", "\x1b[21~", 0x4400},
    {"F11", "\x1b[23~", KEY_F11},
    {"F12", "\x1b[24~", KEY_F12},
    {"Shift+F1", "\x1b[1;2P", 0x5400},
    {"Ctrl+F5", "\x1b[15;5~", 0x6200},
    {"Alt+F10", "\x1b[21;3~", 0x7100},
    {"Shift+Tab", "\x1b[Z", 0x0F00},
    // xterm in application cursor mode.
    {"Up SS3", "\x1bOA", KEY_UP},
    {"Left SS3", "\x1bOD", KEY_LEFT},
    {"Home SS3", "\x1bOH", KEY_HOME},
    {"End SS3", "\x1bOF", KEY_END},
    {"keypad Enter", "\x1bOM", KEY_ENTER},
    {"keypad 7 application", "\x1bOw", 0x0837},
    {"F1 with modifier SS3", "\x1bO5P", 0x5E00},
    // rxvt.
    {"rxvt F1", "\x1b[11~", KEY_F1},
    {"rxvt F4", "\x1b[14~", 0x3E00},
    {"rxvt Home", "\x1b[7~", KEY_HOME},
    {"rxvt End", "\x1b[8~", KEY_END},
    {"rxvt Ctrl+Home", "\x1b[7^", KEY_CTRL_HOME},
    {"rxvt Ctrl+End", "\x1b[8^", KEY_CTRL_END},
    {"rxvt Ctrl+PgDn", "\x1b[6^", KEY_CTRL_PGDN},
    {"rxvt Shift+Home", "\x1b[7$", KEY_HOME},
    {"rxvt Ctrl+Shift+Delete", "\x1b[3@", 0x9300},
    {"rxvt Ctrl+Left", "\x1bOd", KEY_CTRL_LEFT},
    {"rxvt Ctrl+Right", "\x1bOc", KEY_CTRL_RIGHT},
    {"rxvt Ctrl+Up", "\x1bOa", 0x8D00},
    {"rxvt Shift+Left", "\x1b[d", KEY_LEFT},
    {"rxvt Shift+Down", "\x1b[b", KEY_DOWN},
    {"rxvt Shift+F3", "\x1b[25~", 0x5600},
    {"rxvt Shift+F10", "\x1b[34~", 0x5D00},
    {"rxvt Ctrl+F1", "\x1b[11^", 0x5E00},
    // The Linux console.
    {"linux F1", "\x1b[[A", KEY_F1},
    {"linux F5", "\x1b[[E", 0x3F00},
    {"linux keypad 5", "\x1b[G", 0x4C00},
    {"linux Shift+F5", "\x1b[28~", 0x5800},
    // Alt with the ESC prefix.
    {"Alt+P", "\x1bp", KEY_ALT_P},
    {"Alt+Shift+P", "\x1bP", KEY_ALT_P},
    {"Alt+X", "\x1bx", 0x2D00},
    {"Alt+1",
     "\x1b"
     "1",
     0x7800},
    {"Alt+0",
     "\x1b"
     "0",
     0x8100},
    {"Alt+!", "\x1b!", 0x7800},
    {"Alt+=", "\x1b=", 0x8300},
    {"Alt+Backspace", "\x1b\x7f", 0x0E00},
    {"Alt+Enter", "\x1b\r", 0x1C00},
    // xterm's Alt that sets the top bit, where the character has no glyph here.
    {"Alt+P as U+00F0", "\xc3\xb0", KEY_ALT_P},
    {"Alt+X as U+00F8", "\xc3\xb8", 0x2D00},
    // Code page 437 characters typed as UTF-8.
    {"e acute", "\xc3\xa9", 0x0082},
    {"pound", "\xc2\xa3", 0x009C},
    // Mouse reports, SGR form: only the wheel and a left press on the 80 x 50 screen
    // mean something; the rest is taken whole and reported as nothing.
    {"SGR wheel up", "\x1b[<64;10;5M", KEY_WHEEL_UP},
    {"SGR wheel down", "\x1b[<65;1;1M", KEY_WHEEL_DOWN},
    {"SGR wheel down with Ctrl", "\x1b[<81;3;3M", KEY_WHEEL_DOWN},
    {"SGR wheel beyond 80 columns", "\x1b[<65;120;60M", KEY_WHEEL_DOWN},
    {"SGR left click", "\x1b[<0;20;7M", mouseClickKey(20, 7)},
    {"SGR click in the last cell", "\x1b[<0;80;50M", mouseClickKey(80, 50)},
    {"SGR release", "\x1b[<0;20;7m", 0},
    {"SGR right button", "\x1b[<2;20;7M", 0},
    {"SGR drag", "\x1b[<32;20;7M", 0},
    {"SGR wheel sideways", "\x1b[<66;20;7M", 0},
    {"SGR click beyond 80 columns", "\x1b[<0;81;7M", 0},
    {"SGR with a long number", "\x1b[<0;123456;7M", 0},
    // The X10 form: three raw bytes, each 32 above its value.
    {"X10 wheel up", "\x1b[M`*%", KEY_WHEEL_UP},
    {"X10 wheel down", "\x1b[Ma!!", KEY_WHEEL_DOWN},
    {"X10 left click", "\x1b[M 4'", mouseClickKey(20, 7)},
    {"X10 release", "\x1b[M#4'", 0},
    {"X10 column beyond 95", "\x1b[M \xa0!", 0},
};

}  // namespace

TEST(KeyDecoder, EveryKeyOfTheTable) {
  for (const KeyCase& c : kKeyCases) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(c.bytes);
    int len = int(std::string(c.bytes).size());
    uint16_t code = 0xFFFF;
    EXPECT_EQ(decodeKey(b, len, true, true, &code), len) << c.name;
    EXPECT_EQ(code, c.code) << c.name << ": got " << std::hex << code;
  }
}

TEST(KeyDecoder, EverySequencePrefixWaitsForMore) {
  // Bytes of a sequence that arrive apart must not be taken for Esc and characters.
  for (const KeyCase& c : kKeyCases) {
    if (c.bytes[0] != 0x1b && uint8_t(c.bytes[0]) < 0x80) continue;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(c.bytes);
    int len = int(std::string(c.bytes).size());
    for (int n = 1; n < len; n++) {
      uint16_t code;
      EXPECT_EQ(decodeKey(b, n, false, true, &code), 0) << c.name << " cut at " << n;
    }
  }
}

TEST(KeyDecoder, KeysFollowingEachOther) {
  const uint8_t buf[] = "\x1b[Bq\x1b[6~\x1bOP\r";
  const uint16_t want[] = {KEY_DOWN, 0x1071, KEY_PGDN, KEY_F1, KEY_ENTER};
  int at = 0, len = int(sizeof buf) - 1;
  for (uint16_t w : want) {
    uint16_t code;
    int used = decodeKey(buf + at, len - at, false, true, &code);
    ASSERT_GT(used, 0);
    EXPECT_EQ(code, w);
    at += used;
  }
  EXPECT_EQ(at, len);
}

TEST(KeyDecoder, LoneEscAndPrefixesAtTheEndOfInput) {
  const struct {
    const char* name;
    const char* bytes;
    bool altPrefix;
    int used;
    uint16_t code;
  } cases[] = {
      {"lone Esc", "\x1b", true, 1, KEY_ESC},
      {"Esc Esc is two Escs", "\x1b\x1b", true, 1, KEY_ESC},
      {"Alt+[ typed", "\x1b[", true, 2, 0x1A00},
      {"Alt+O typed", "\x1bO", true, 2, 0x1800},
      {"Alt+] typed", "\x1b]", true, 2, 0x1B00},
      {"Alt+Shift+P typed", "\x1bP", true, 2, KEY_ALT_P},
      {"Alt+_ typed", "\x1b_", true, 2, 0x8200},
      {"no Alt in a stream", "\x1bp", false, 1, KEY_ESC},
      // Malformed sequences are swallowed whole: none of them is Esc.
      {"broken CSI", "\x1b[1;", true, 4, 0},
      {"an ESC inside a CSI starts the next key", "\x1b[1\x1b", true, 3, 0},
      {"a control byte inside a CSI", "\x1b[1;2\x0d", true, 6, 0},
      {"a control byte inside an SGR mouse report", "\x1b[<0;1\x09", true, 7, 0},
      {"a control byte after SS3", "\x1bO\x0d", true, 3, 0},
      {"a bare X10 mouse prefix", "\x1b[M", true, 3, 0},
      {"an X10 prefix and one byte", "\x1b[M#", true, 4, 0},
      {"twenty parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20~", true, 53, 0},
      {"twenty parameters, no final byte yet", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20", true, 52,
       KEY_SEQUENCE_CUT},
  };
  for (const auto& c : cases) {
    uint16_t code;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(c.bytes);
    EXPECT_EQ(decodeKey(b, int(std::string(c.bytes).size()), true, c.altPrefix, &code), c.used) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
  uint16_t code;
  EXPECT_EQ(decodeKey(reinterpret_cast<const uint8_t*>("\x1b"), 1, false, true, &code), 0)
      << "a lone ESC waits while more may come";
}

TEST(KeyDecoder, SequencesWeDoNotReportAreSwallowedWhole) {
  const char* cases[] = {
      "\x1b[I",      // focus in
      "\x1b[O",      // focus out
      "\x1b[200~",   // paste start
      "\x1b[?1;2c",  // a device attribute answer
      "\x1b[99~",    // no such key
      "\x1b[12;34;56;78;90;12~",
      "\x1b[M#!!",  // a mouse release, from a mouse mode another program left on
      "\x1b[<0;12;5m",
  };
  for (const char* s : cases) {
    uint16_t code = 0xFFFF;
    int len = int(std::string(s).size());
    EXPECT_EQ(decodeKey(reinterpret_cast<const uint8_t*>(s), len, true, true, &code), len) << s + 1;
    EXPECT_EQ(code, 0) << s + 1;
  }
}

TEST(KeyDecoder, MalformedUtf8IsSkippedNotStuck) {
  const uint8_t bad[] = {0xFF, 'a'};
  uint16_t code;
  EXPECT_EQ(decodeKey(bad, 2, false, true, &code), 1);
  EXPECT_EQ(code, 0);
  const uint8_t cut[] = {0xC3};
  EXPECT_EQ(decodeKey(cut, 1, false, true, &code), 0);
  EXPECT_EQ(decodeKey(cut, 1, true, true, &code), 1);
  // A character code page 437 lacks is one key, which a field can refuse aloud.
  const uint8_t noGlyph[] = {0xE2, 0x82, 0xAC};  // the euro sign
  EXPECT_EQ(decodeKey(noGlyph, 3, true, true, &code), 3);
  EXPECT_EQ(code, KEY_NOT_IN_CP437);
  const uint8_t oDoubleAcute[] = {0xC5, 0x91};
  EXPECT_EQ(decodeKey(oDoubleAcute, 2, true, false, &code), 2);
  EXPECT_EQ(code, KEY_NOT_IN_CP437);
  const uint8_t uUmlaut[] = {0xC3, 0xBC};
  EXPECT_EQ(decodeKey(uUmlaut, 2, true, true, &code), 2);
  EXPECT_EQ(code, 0x0081);
}

// The character itself, for the field of a UTF-8 document.
TEST(KeyDecoder, CharacterWithoutACodePage437Glyph) {
  uint16_t code;
  const uint8_t euro[] = {0xE2, 0x82, 0xAC};
  EXPECT_EQ(decodeKey(euro, 3, true, true, &code), 3);
  EXPECT_EQ(code, KEY_NOT_IN_CP437);
  EXPECT_EQ(keysTypedCharacter(), 0x20ACu);
  const uint8_t kana[] = {0xE3, 0x81, 0x82};  // あ
  EXPECT_EQ(decodeKey(kana, 3, true, true, &code), 3);
  EXPECT_EQ(code, KEY_NOT_IN_CP437);
  EXPECT_EQ(keysTypedCharacter(), 0x3042u);
  const uint8_t umlaut[] = {0xC3, 0xA4};  // ä has its byte 0x84
  EXPECT_EQ(decodeKey(umlaut, 2, true, true, &code), 2);
  EXPECT_EQ(code, 0x84);
  EXPECT_EQ(keysTypedCharacter(), 0xE4u);
}

TEST(KeyDecoder, ScanCodesOfTheUsLayout) {
  const struct {
    uint8_t ch, scan;
  } cases[] = {{'q', 0x10},  {'p', 0x19}, {'[', 0x1A}, {';', 0x27}, {'\'', 0x28}, {'`', 0x29},
               {'\\', 0x2B}, {',', 0x33}, {'.', 0x34}, {'=', 0x0D}, {'*', 0x09},  {0x1b, 0x01}};
  for (const auto& c : cases) EXPECT_EQ(scanCodeOf(c.ch), c.scan) << c.ch;
  EXPECT_EQ(scanCodeOf(0x80), 0);
}

TEST(KeyDecoder, EndlessSequencesAreNotWaitedFor) {
  // A reader waiting for the end of these would never see another key: what has come
  // is taken as the beginning of a sequence cut short.
  for (std::string s : {std::string("\x1b[") + std::string(300, '1'), std::string("\x1bO") + std::string(300, '5'),
                        std::string("\x1b[") + std::string(300, ';'), std::string("\x1b[<") + std::string(300, '1')}) {
    uint16_t code;
    EXPECT_EQ(decodeKey(reinterpret_cast<const uint8_t*>(s.data()), 256, false, true, &code), 256);
    EXPECT_EQ(code, KEY_SEQUENCE_CUT);
  }
}

namespace {

// Control strings a terminal sends: its title, a colour it was asked for, a device's
// answer, another program's private strings. Each is taken whole and is no key, which
// a title's letters would otherwise be (the i of "title" opens the index).
const KeyCase kControlStrings[] = {
    {"OSC title ended by BEL", "\x1b]0;title\x07", 0},
    {"OSC title ended by ST", "\x1b]0;title\x1b\\", 0},
    {"OSC colour reply ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07", 0},
    {"OSC colour reply ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", 0},
    {"OSC title in UTF-8", "\x1b]2;f\xc3\xbcr\x07", 0},
    {"empty OSC", "\x1b]\x07", 0},
    {"DCS answer", "\x1bP1$r0m\x1b\\", 0},
    {"APC", "\x1b_Gi=1;OK\x1b\\", 0},
    {"PM", "\x1b^private\x07", 0},
    {"SOS", "\x1bXstring\x1b\\", 0},
};

}  // namespace

TEST(KeyDecoder, ControlStringsAreTakenWholeWhereverTheyAreSplit) {
  for (const KeyCase& c : kControlStrings) {
    std::string s = std::string(c.bytes) + "j";
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data());
    int len = int(s.size()) - 1;
    for (int n = 1; n < len; n++) {
      uint16_t code;
      EXPECT_EQ(decodeKey(b, n, false, true, &code), 0) << c.name << " cut at " << n;
    }
    for (bool final : {false, true}) {
      uint16_t code = 0xFFFF;
      EXPECT_EQ(decodeKey(b, len, final, true, &code), len) << c.name;
      EXPECT_EQ(code, 0) << c.name;
      EXPECT_EQ(decodeKey(b, len + 1, final, true, &code), len) << c.name << ", a key after it";
      EXPECT_EQ(code, 0) << c.name << ", a key after it";
    }
  }
}

TEST(KeyDecoder, ControlStringsCutShortOrTooLong) {
  const struct {
    const char* name;
    std::string bytes;
    int used;
    uint16_t code;
  } cases[] = {
      {"stopped short", "\x1b]0;tit", 7, 0},
      {"stopped short on an ESC that may begin ST", "\x1b]0;tit\x1b", 8, 0},
      {"an ESC that begins anything else starts the next key", "\x1b]0;tit\x1b[A", 7, 0},
      {"CAN aborts it", "\x1b]0;tit\x18j", 8, 0},
      {"too long to wait for", "\x1b]0;" + std::string(300, 'i'), 256, KEY_STRING_CUT},
      {"too long, a last ESC left for the byte after it", "\x1b]0;" + std::string(251, 'i') + "\x1b\\", 255,
       KEY_STRING_CUT},
  };
  for (const auto& c : cases) {
    uint16_t code;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(c.bytes.data());
    int len = std::min(int(c.bytes.size()), 256);
    bool final = c.code == 0;
    EXPECT_EQ(decodeKey(b, len, final, true, &code), c.used) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
}

namespace {

// Runs the key reader in a child whose standard input is a pipe fed with `input`, and
// returns the codes it read, up to and including the first Esc after the input ends.
// With `pieceBytes` the input goes in pieces of that many bytes, a moment apart, so
// that the reader sees the bytes split across its reads.
std::vector<uint16_t> keysFromStream(const std::string& input, size_t maxKeys = 64, size_t pieceBytes = 0) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[1]);
    close(out[0]);
    for (size_t i = 0; i < maxKeys; i++) {
      uint16_t k = readBiosKey();
      (void)!write(out[1], &k, sizeof k);
    }
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  size_t piece = pieceBytes ? pieceBytes : input.size();
  for (size_t at = 0; at < input.size(); at += piece) {
    if (at) usleep(2000);
    (void)!write(in[1], input.data() + at, std::min(piece, input.size() - at));
  }
  close(in[1]);
  std::vector<uint16_t> codes;
  uint16_t k;
  while (read(out[0], &k, sizeof k) == sizeof k) codes.push_back(k);
  close(out[0]);
  int st;
  waitpid(pid, &st, 0);
  return codes;
}

}  // namespace

TEST(KeyStream, KeysFromAPipeThenEscForever) {
  std::vector<uint16_t> codes = keysFromStream("ab\n\r\x1b[B\x1bp", 9);
  std::vector<uint16_t> want = {0x1E61, 0x3062, KEY_ENTER, KEY_ENTER, KEY_DOWN, KEY_ESC, 0x1970, KEY_ESC, KEY_ESC};
  EXPECT_EQ(codes, want);
}

TEST(KeyStream, ExtendedKeysAsConsoleCharacters) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[1]);
    for (int i = 0; i < 5; i++) {
      int c = readConsoleChar();
      (void)!write(out[1], &c, sizeof c);
    }
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  (void)!write(in[1], "x\x1b[D\x08", 5);
  close(in[1]);
  std::vector<int> got;
  int c;
  while (read(out[0], &c, sizeof c) == sizeof c) got.push_back(c);
  close(out[0]);
  int st;
  waitpid(pid, &st, 0);
  EXPECT_EQ(got, (std::vector<int>{'x', 0, 0x4B, 0x08, 0x1B}));
}

// A sequence longer than the reader holds is swallowed whole, its final byte too, and
// neither stops the reader nor turns into keys; what follows it is read as usual.
TEST(KeyStream, GarbageDoesNotStopTheReader) {
  std::string junk = "\x1b[" + std::string(1000, '7') + "q" + "a\x1b[" + std::string(600, ';') + "\x1b[Bb";
  std::vector<uint16_t> codes = keysFromStream(junk, 5);
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x1E61, KEY_DOWN, 0x3062, KEY_ESC, KEY_ESC}));
}

// A string longer than the reader waits for is dropped to its end as it arrives, the
// end split from it too; the keys around it are read as usual.
TEST(KeyStream, LongControlStringsAreDroppedToTheirEnd) {
  std::string longTitle = "\x1b]0;" + std::string(1000, 'i') + "\x07";
  std::string longAnswer = "\x1bP" + std::string(600, 'b') + "\x1b\\";
  EXPECT_EQ(keysFromStream(longTitle + "a" + longAnswer + "\x1b[Bb", 5),
            (std::vector<uint16_t>{0x1E61, KEY_DOWN, 0x3062, KEY_ESC, KEY_ESC}));
  std::string title = "\x1b]2;" + std::string(40, 'i') + "\x1b\\";
  for (size_t piece : {size_t(1), size_t(3), size_t(45)})
    EXPECT_EQ(keysFromStream(title + "a" + title, 2, piece), (std::vector<uint16_t>{0x1E61, KEY_ESC}))
        << "in pieces of " << piece;
}

// Mouse reports reach only a reader that asks for them: a prompt or a "press any key"
// never takes a wheel notch for a key.
TEST(KeyReader, MouseReportsOnlyWhereAskedFor) {
  const uint16_t queue[] = {KEY_WHEEL_DOWN, mouseClickKey(3, 4), KEY_DOWN, KEY_WHEEL_UP, mouseClickKey(80, 50)};
  keysUseQueue(queue, 5);
  EXPECT_EQ(readBiosKey(), KEY_DOWN);
  EXPECT_EQ(readKeyOrMouse(), KEY_WHEEL_UP);
  uint16_t click = readKeyOrMouse();
  int column = 0, row = 0;
  ASSERT_TRUE(mouseClickAt(click, &column, &row));
  EXPECT_EQ(column, 80);
  EXPECT_EQ(row, 50);
  EXPECT_FALSE(mouseClickAt(KEY_WHEEL_UP, &column, &row));
  EXPECT_FALSE(mouseClickAt(KEY_F12, &column, &row));
}
