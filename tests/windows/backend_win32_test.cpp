// The Windows back end from the inside, cross-built and run under Wine: console keys
// decoded to the BIOS codes of the Linux build, and the DOS file services on a real
// Windows file system layer (wide names, no-replace creation, attributes, dates).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos_file.h"
#include "platform/keys.h"
#include "platform/windows/console_keys.h"

namespace {

// Builds console input records by hand, turns them into terminal bytes, decodes those with
// decodeKey and compares the resulting key codes with expected ones. The second half runs the
// DOS-style file calls against a temporary folder that each test creates for itself and that its
// destructor empties and removes. Records pass through biosCodeOf or mouseCodeOf, so encoder and
// decoder are checked as a pair. Mouse reporting is a switch that outlives a call, so the mouse
// test sets it before use and turns it off at the end.
KEY_EVENT_RECORD keyEvent(WORD vk, WORD scan, wchar_t ch, DWORD state) {
  KEY_EVENT_RECORD k = {};
  k.bKeyDown = TRUE;
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = vk;
  k.wVirtualScanCode = scan;
  k.uChar.UnicodeChar = ch;
  k.dwControlKeyState = state;
  return k;
}

// Returns 0 when the event produces no bytes, and 0xFFFF when decodeKey does not use exactly the
// bytes produced. A sequence decoded only in part therefore cannot pass as the right key.
uint16_t biosCodeOf(const KEY_EVENT_RECORD& k) {
  char bytes[16];
  int n = consoleKeyBytes(k, bytes);
  if (n == 0) return 0;
  uint16_t code = 0;
  int used = decodeKey(reinterpret_cast<const uint8_t*>(bytes), n, true, true, &code);
  return used == n ? code : 0xFFFF;
}

// One console key and the code it must give. For plain characters the scan code is the high byte
// and the character the low one: scan 0x1E with 'a' (0x61) gives 0x1E61. Keys without a character
// leave the low byte 0, as F10 does with 0x4400. The name becomes part of the test name, so it
// must be unique and hold only letters, digits and underscores.
struct KeyCase {
  const char* name;
  WORD vk, scan;
  wchar_t ch;
  DWORD state;
  uint16_t bios;
};

class ConsoleKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKeys, GiveTheLinuxBuildsCode) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(biosCodeOf(keyEvent(c.vk, c.scan, c.ch, c.state)), c.bios);
}

// As the console reports them (Wine's console gives Esc, and Alt+letter, without a
// character; a Windows console with one: both forms are here).
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleKeys,
    testing::Values(
        KeyCase{"a", 'A', 0x1E, L'a', 0, 0x1E61}, KeyCase{"shift_S", 'S', 0x1F, L'S', SHIFT_PRESSED, 0x1F53},
        KeyCase{"digit", '5', 0x06, L'5', 0, 0x0635}, KeyCase{"enter", VK_RETURN, 0x1C, L'\r', 0, KEY_ENTER},
        KeyCase{"esc_with_char", VK_ESCAPE, 0x01, 0x1B, 0, KEY_ESC},
        KeyCase{"esc_without_char", VK_ESCAPE, 0x01, 0, 0, KEY_ESC},
        KeyCase{"backspace", VK_BACK, 0x0E, 8, 0, KEY_BACKSPACE}, KeyCase{"tab", VK_TAB, 0x0F, 9, 0, KEY_TAB},
        KeyCase{"down", VK_DOWN, 0x50, 0, ENHANCED_KEY, KEY_DOWN}, KeyCase{"up", VK_UP, 0x48, 0, ENHANCED_KEY, KEY_UP},
        KeyCase{"pgdn", VK_NEXT, 0x51, 0, ENHANCED_KEY, KEY_PGDN},
        KeyCase{"pgup", VK_PRIOR, 0x49, 0, ENHANCED_KEY, KEY_PGUP},
        KeyCase{"home", VK_HOME, 0x47, 0, ENHANCED_KEY, KEY_HOME},
        KeyCase{"end", VK_END, 0x4F, 0, ENHANCED_KEY, KEY_END}, KeyCase{"f1", VK_F1, 0x3B, 0, 0, KEY_F1},
        KeyCase{"f10", VK_F10, 0x44, 0, 0, 0x4400}, KeyCase{"f12", VK_F12, 0x58, 0, 0, KEY_F12},
        KeyCase{"ctrl_left", VK_LEFT, 0x4B, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY, KEY_CTRL_LEFT},
        KeyCase{"ctrl_right", VK_RIGHT, 0x4D, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY, KEY_CTRL_RIGHT},
        KeyCase{"ctrl_p", 'P', 0x19, 0x10, LEFT_CTRL_PRESSED, KEY_CTRL_P},
        KeyCase{"alt_p_with_char", 'P', 0x19, L'p', LEFT_ALT_PRESSED, KEY_ALT_P},
        KeyCase{"alt_x_without_char", 'X', 0x2D, 0, LEFT_ALT_PRESSED, 0x2D00},
        KeyCase{"shift_tab", VK_TAB, 0x0F, 9, SHIFT_PRESSED, 0x0F00}),
    [](const testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

// Characters beyond code page 437 reach the search field as the terminal's do: one in
// the BMP as its UTF-8, one beyond it from its two surrogate halves.
TEST(ConsoleKeys, CharactersOfOtherScriptsAsUtf8) {
  char bytes[16];
  int n = consoleKeyBytes(keyEvent(0, 0, 0x0416, 0), bytes);  // Ж
  EXPECT_EQ(std::string(bytes, size_t(n)), "\xD0\x96");
  EXPECT_EQ(biosCodeOf(keyEvent(0, 0, 0x65E5, 0)), KEY_NOT_IN_CP437);  // 日
  EXPECT_EQ(keysTypedCharacter(), 0x65E5u);
  EXPECT_EQ(consoleKeyBytes(keyEvent(0, 0, 0xD83D, 0), bytes), 0) << "the first half waits";
  n = consoleKeyBytes(keyEvent(0, 0, 0xDE00, 0), bytes);
  EXPECT_EQ(std::string(bytes, size_t(n)), "\xF0\x9F\x98\x80");  // U+1F600
  EXPECT_EQ(consoleKeyBytes(keyEvent(0, 0, 0xDE00, 0), bytes), 0) << "a lone second half is nothing";
}

// Calls consoleKeyBytes directly, because biosCodeOf would return 0 both for no bytes and for a
// decoded code of 0.
TEST(ConsoleKeys, ModifiersAloneSendNothing) {
  char bytes[16];
  EXPECT_EQ(consoleKeyBytes(keyEvent(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), bytes), 0);
  EXPECT_EQ(consoleKeyBytes(keyEvent(VK_CONTROL, 0x1D, 0, LEFT_CTRL_PRESSED), bytes), 0);
  EXPECT_EQ(consoleKeyBytes(keyEvent(VK_MENU, 0x38, 0, LEFT_ALT_PRESSED), bytes), 0);
}

// The signed wheel distance travels in the high word of dwButtonState. Going through uint16_t
// keeps the sign bits inside that word: -120 becomes 0xFF88 and then 0xFF880000, with no button
// bits set below.
MOUSE_EVENT_RECORD wheel(int delta, SHORT x, SHORT y) {
  MOUSE_EVENT_RECORD m = {};
  m.dwMousePosition = {x, y};
  m.dwButtonState = DWORD(uint32_t(uint16_t(short(delta))) << 16);
  m.dwEventFlags = MOUSE_WHEELED;
  return m;
}

// Same convention as biosCodeOf: 0 for no report, 0xFFFF for bytes the decoder did not use up
// exactly. It suits single reports only, since several notches in one event would leave bytes
// over.
uint16_t mouseCodeOf(const MOUSE_EVENT_RECORD& m) {
  char out[128];
  int n = consoleMouseBytes(m, out, sizeof out);
  if (n == 0) return 0;
  uint16_t code = 0;
  return decodeKey(reinterpret_cast<const uint8_t*>(out), n, true, true, &code) == n ? code : 0xFFFF;
}

// The wheel (one report a notch) and left presses, as the Linux build decodes them from
// a terminal, and only while the full screen asked for them.
TEST(ConsoleMouse, WheelAndLeftPressWhileAsked) {
  consoleReportMouse(false);
  EXPECT_EQ(mouseCodeOf(wheel(120, 9, 4)), 0);
  consoleReportMouse(true);
  EXPECT_EQ(mouseCodeOf(wheel(120, 9, 4)), KEY_WHEEL_UP);
  EXPECT_EQ(mouseCodeOf(wheel(-120, 9, 4)), KEY_WHEEL_DOWN);
  char out[128];
  // A notch is 120, so -360 must give three complete reports. Button 65 is wheel down in the SGR
  // mouse encoding, and the zero-based cell 0,0 is sent as 1;1.
  int n = consoleMouseBytes(wheel(-360, 0, 0), out, sizeof out);
  EXPECT_EQ(std::string(out, size_t(n)), "\x1b[<65;1;1M\x1b[<65;1;1M\x1b[<65;1;1M");

  // Only the position is kept from wheel(). Event flags of 0 mark a button change, and cell 3,7
  // becomes column 4, row 8 in the expected key.
  MOUSE_EVENT_RECORD press = wheel(0, 3, 7);
  press.dwEventFlags = 0;
  press.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  EXPECT_EQ(mouseCodeOf(press), mouseClickKey(4, 8));
  // Held and moved, released, the right button: nothing.
  MOUSE_EVENT_RECORD moved = press;
  moved.dwEventFlags = MOUSE_MOVED;
  EXPECT_EQ(mouseCodeOf(moved), 0);
  // A release carries the same event flags as a press; only the empty button state tells them
  // apart.
  MOUSE_EVENT_RECORD release = press;
  release.dwButtonState = 0;
  EXPECT_EQ(mouseCodeOf(release), 0);
  MOUSE_EVENT_RECORD right = press;
  right.dwButtonState = RIGHTMOST_BUTTON_PRESSED;
  EXPECT_EQ(mouseCodeOf(right), 0);
  consoleReportMouse(false);
}

// A folder of its own under the Windows temporary folder, removed with its files.
struct WinTempDir {
  std::string path;
  WinTempDir() {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    // CreateDirectoryA fails on a name that exists, so success means the folder is new. The
    // process id separates runs side by side, and the counter separates folders within one run.
    for (int i = 0; i < 1000 && path.empty(); i++) {
      std::string p = std::string(base) + "vrnwin" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(i);
      if (CreateDirectoryA(p.c_str(), nullptr)) path = p;
    }
  }
  ~WinTempDir() {
    WIN32_FIND_DATAW f;
    std::wstring pattern = wide(path + "\\*");
    HANDLE h = FindFirstFileW(pattern.c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = f.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring full = wide(path + "\\") + name;
        // DeleteFileW refuses read-only files, and a test that stops early can leave one behind.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      } while (FindNextFileW(h, &f));
      // The search handle keeps the folder open, so it is closed before the folder is removed.
      FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
  }
  // The length -1 makes the conversion include the terminating zero, which ends the returned
  // string.
  static std::wstring wide(const std::string& utf8) {
    wchar_t w[1024];
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w, 1024);
    return w;
  }
  std::string operator/(const std::string& name) const { return path + "\\" + name; }
  // Counts whatever entries the folder holds, hidden ones included, so a leftover temporary shows
  // up whatever its name. Gives 0 when the folder cannot be listed.
  int count() const {
    WIN32_FIND_DATAW f;
    int n = 0;
    HANDLE h = FindFirstFileW(wide(path + "\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
      std::wstring name = f.cFileName;
      if (name != L"." && name != L"..") n++;
    } while (FindNextFileW(h, &f));
    FindClose(h);
    return n;
  }
};

TEST(WindowsFiles, NewFileNamedOnlyAtTheEndAndNeverReplacing) {
  WinTempDir dir;
  ASSERT_FALSE(dir.path.empty());
  DosNewFile f;
  ASSERT_GE(dosCreateNew((dir / "OUT.BIN").c_str(), 0600, &f), 0);
  EXPECT_FALSE(dosExists((dir / "OUT.BIN").c_str()));
  EXPECT_EQ(dosWrite(f.fd, "hello", 5), 5);
  // A file of that name that appeared meanwhile stays as it is.
  int other = dosCreate((dir / "out.bin").c_str());
  ASSERT_GE(other, 0);
  EXPECT_EQ(dosWrite(other, "theirs", 6), 6);
  dosClose(other);
  // Cleared so that the EEXIST below cannot be left over from an earlier call.
  errno = 0;
  EXPECT_EQ(dosLinkNew(&f), -1);
  EXPECT_EQ(errno, EEXIST);
  dosDiscardNew(&f);
  EXPECT_EQ(dir.count(), 1);  // only theirs; the temporary is gone
  // Opened in upper case although created as out.bin: Windows matches names without regard to
  // case. The zeroed buffer ends the six bytes read for the string comparison.
  int check = dosOpenRead((dir / "OUT.BIN").c_str());
  char buf[16] = {};
  EXPECT_EQ(dosRead(check, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "theirs");
  dosClose(check);

  // With the name free again, the same steps must succeed. The descriptor stays open across
  // dosLinkNew and is closed by the caller; a count of 1 then shows that no temporary remains
  // beside OUT.BIN.
  ASSERT_EQ(dosDelete((dir / "out.bin").c_str()), 0);
  ASSERT_GE(dosCreateNew((dir / "OUT.BIN").c_str(), 0600, &f), 0);
  EXPECT_EQ(dosWrite(f.fd, "mine", 4), 4);
  EXPECT_EQ(dosLinkNew(&f), 0);
  EXPECT_EQ(dosClose(f.fd), 0);
  EXPECT_EQ(dir.count(), 1);
  EXPECT_TRUE(dosExists((dir / "OUT.BIN").c_str()));
}

TEST(WindowsFiles, UnicodeNamesAndAttributes) {
  WinTempDir dir;
  // The name is UTF-8, and the square is not in the Western Windows code page, so a
  // narrow-character call there would not keep it.
  std::string name = dir / "\xC3\xA9t\xC3\xA9 \xE2\x96\xA0.txt";  // "été ■.txt"
  int fd = dosCreate(name.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dosIsRegularFile(fd), 1);
  // Read-only, hidden, system and archive through the open file, as VRN restores them.
  EXPECT_EQ(dosSetAttributesFd(fd, 0x27), 0);
  dosClose(fd);
  uint16_t attr = 0;
  ASSERT_EQ(dosGetAttributes(name.c_str(), &attr), 0);
  EXPECT_EQ(attr, 0x27);
  // Now by name instead of descriptor. Leaving only archive (0x20) also shows that the read-only
  // bit can be cleared this way.
  EXPECT_EQ(dosSetAttributes(name.c_str(), 0x20), 0);
  ASSERT_EQ(dosGetAttributes(name.c_str(), &attr), 0);
  EXPECT_EQ(attr, 0x20);
  EXPECT_EQ(dosRename(name.c_str(), (dir / "plain.txt").c_str()), 0);
  EXPECT_TRUE(dosExists((dir / "PLAIN.TXT").c_str()));
}

TEST(WindowsFiles, RenameNeverReplaces) {
  WinTempDir dir;
  for (const char* n : {"A.TXT", "B.TXT"}) {
    int fd = dosCreate((dir / n).c_str());
    ASSERT_GE(fd, 0);
    dosWrite(fd, n, 1);
    dosClose(fd);
  }
  EXPECT_EQ(dosRename((dir / "A.TXT").c_str(), (dir / "b.txt").c_str()), -1);
  EXPECT_EQ(renameProgramFile((dir / "A.TXT").c_str(), "B.TXT"), -1);
  // Only the case of its own name changes: allowed.
  EXPECT_EQ(renameProgramFile((dir / "A.TXT").c_str(), "a.txt"), 0);
  EXPECT_EQ(dir.count(), 2);
}

// The names a restored file may not take on Windows, and their near misses, which it may.
TEST(WindowsFiles, NamesWithAMeaningOfTheirOwn) {
  // Streams and the characters Windows reserves.
  for (const char* name : {"KEEP.TXT:ADS", "A:", "A<B", "A>B", "A\"B", "A|B", "A?B", "A*", "A\\B", "A/B", "T\t", ""})
    EXPECT_FALSE(hostFileNameUsable(name)) << name;
  // Devices, in any case and with any extension.
  for (const char* name : {"CON", "con", "CON.TXT", "CON .TXT", "NUL.TAR.GZ", "Nul.txt", "PRN", "AUX.TXT", "COM1.TXT"})
    EXPECT_FALSE(hostFileNameUsable(name)) << name;
  for (const char* name : {"com9", "COM0", "LPT1", "lpt5.doc", "CONIN$", "conout$.log", "COM\xC2\xB2", "LPT\xC2\xB9.X"})
    EXPECT_FALSE(hostFileNameUsable(name)) << name;
  // A dot or a blank at the end, which Windows would drop.
  for (const char* name : {"NOTES.", "A..", "NAME ", "A.TXT "}) EXPECT_FALSE(hostFileNameUsable(name)) << name;
  for (const char* name : {"CONSOLE.TXT", "COM10.TXT", "COM", "LPT.TXT", "NUL_.TXT", "AUXI", "XCON", "CON_IN$"})
    EXPECT_TRUE(hostFileNameUsable(name)) << name;
  for (const char* name : {"COM\xC2\xB4", "A.B.C", ".PROFILE", " LEAD", "\xC3\xA9T\xC3\xA9.TXT", "DATA.TXT"})
    EXPECT_TRUE(hostFileNameUsable(name)) << name;
}

// The date and time words to apply, then the words expected back; they differ only where the input
// names no real moment.
struct TimeCase {
  const char* name;
  uint16_t date, time;
  uint16_t wantDate, wantTime;
};

class WindowsFileTimes : public testing::TestWithParam<TimeCase> {};

// Applied through the open file and read back in local time; a word that names no
// real moment becomes the nearest valid one.
TEST_P(WindowsFileTimes, AppliedAndReadBack) {
  const TimeCase& c = GetParam();
  WinTempDir dir;
  int fd = dosCreate((dir / "T.BIN").c_str());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dosSetFileTime(fd, c.date, c.time), 0);
  uint16_t date = 0, time = 0;
  ASSERT_EQ(dosGetFileTime(fd, &date, &time), 0);
  EXPECT_EQ(date, c.wantDate);
  EXPECT_EQ(time, c.wantTime);
  // Closed before dir is destroyed, since an open file could keep the folder from being removed.
  dosClose(fd);
}

// Years since 1980 sit in bits 9 to 15, the month in 5 to 8, the day in 0 to 4. 14 June 2019 is 39
// << 9 | 6 << 5 | 14 = 0x4ECE. Seven year bits end at 2107.
constexpr uint16_t dosDate(int y, int m, int d) { return uint16_t((y - 1980) << 9 | m << 5 | d); }
// Hours start at bit 11, minutes at bit 5, and seconds are stored halved: 10:20:30 gives 0x528F.
// An odd second would lose one, so the table uses even ones.
constexpr uint16_t dosTime(int h, int m, int s) { return uint16_t(h << 11 | m << 5 | s / 2); }

// Fields are corrected one by one: 31 February 2023 becomes the 28th with its time kept. The mask
// 0x01E0 clears the month bits, so month 0 becomes January while day 5 stays, and hour 31 becomes
// 23.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsFileTimes,
    testing::Values(
        TimeCase{"plain", dosDate(2019, 6, 14), dosTime(10, 20, 30), dosDate(2019, 6, 14), dosTime(10, 20, 30)},
        TimeCase{"first_day", dosDate(1980, 1, 1), 0, dosDate(1980, 1, 1), 0},
        TimeCase{"leap_day", dosDate(2024, 2, 29), dosTime(23, 59, 58), dosDate(2024, 2, 29), dosTime(23, 59, 58)},
        TimeCase{"february_31", dosDate(2023, 2, 31), dosTime(12, 0, 0), dosDate(2023, 2, 28), dosTime(12, 0, 0)},
        TimeCase{"month_0_hour_31", uint16_t(dosDate(2001, 1, 5) & ~0x01E0), uint16_t(31 << 11), dosDate(2001, 1, 5),
                 dosTime(23, 0, 0)},
        TimeCase{"last_day", dosDate(2107, 12, 31), dosTime(23, 59, 58), dosDate(2107, 12, 31), dosTime(23, 59, 58)}),
    [](const testing::TestParamInfo<TimeCase>& i) { return std::string(i.param.name); });

// Checks the conversion alone, without a file. Outside the range the time is pinned along with the
// date: midnight at the low end, 23:59:58 at the high end, the last moment two-second steps can
// hold.
TEST(WindowsFileTimes, UnixSecondsOutsideTheDosRange) {
  uint16_t date, time;
  unixToDosTime(0, &date, &time);  // 1970: before the first DOS day
  EXPECT_EQ(date, dosDate(1980, 1, 1));
  EXPECT_EQ(time, 0);
  unixToDosTime(int64_t(5000000000LL), &date, &time);  // 2128
  EXPECT_EQ(date, dosDate(2107, 12, 31));
  EXPECT_EQ(time, dosTime(23, 59, 58));
}

}  // namespace
