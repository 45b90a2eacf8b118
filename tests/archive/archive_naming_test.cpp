/*
 * Checks how typed paths turn into the name of the input and the name of the archive, how case
 * mapping treats bytes outside ASCII, and how an attribute word is shown as text. The tests share
 * no state; the two larger ones walk a table of inputs and expected strings.
 */
#include <gtest/gtest.h>

#include "archive/commands.h"
#include "archive/naming.h"

namespace {

TEST(ArchiveNaming, InputAndArchiveNames) {
  struct Case {
    const char* infile;   // as typed
    const char* outfile;  // nullptr: none
    const char* inputName;
    const char* archiveName;
  } cases[] = {
      {"data.txt", nullptr, "DATA.TXT", "DATA.VRN"},
      {"DATA.TXT", nullptr, "DATA.TXT", "DATA.VRN"},
      {"C:\\X\\DATA.TXT", "C:\\ARC\\STORE.BIN", "DATA.TXT", "STORE.VRN"},
      {"/home/user/data.txt", "store.bin", "DATA.TXT", "STORE.VRN"},
      {"DATA.TXT", "C:\\ARC\\", "DATA.TXT", "DATA.VRN"},  // only a directory
      {"DATA.TXT", "OTHER", "DATA.TXT", "OTHER.VRN"},
      {"DATA.VRN", nullptr, "DATA.VRN", "DATA.VRN"},
      {"C:\\X\\DATA.VRN", nullptr, "DATA.VRN", "DATA.VRN"},
      {"VeryLongName.Text", nullptr, "VERYLONG.TEX", "VERYLONG.VRN"},
      {"REPORT", "ANOTHERLONGNAME.X", "REPORT", "ANOTHERL.VRN"},
      {"notes.", nullptr, "NOTES.", "NOTES.VRN"},
      // Blanks that end the name part or the extension after the cuts are padding.
      {"rapport final.markdown", nullptr, "RAPPORT.MAR", "RAPPORT.VRN"},
      {"AB   CD.T X", nullptr, "AB   CD.T X", "AB   CD.VRN"},
      {"A.B  ", nullptr, "A.B", "A.VRN"},
      {"DATA.TXT", "NEW     X", "DATA.TXT", "NEW.VRN"},
      {"DATA.TXT", "   .BIN", "DATA.TXT", "DATA.VRN"},  // a name part of blanks is none
  };
  for (const Case& c : cases) {
    char infile[128], outfile[128];
    snprintf(infile, sizeof infile, "%s", c.infile);
    // The input path is upcased before composing, but the output path goes in as typed:
    // "store.bin" must still give STORE.VRN.
    upperAscii(infile);
    // A null output means none was typed. The archive then takes its name part from the input, as
    // it also does when the output is only a directory or has a blank name part.
    const char* out = nullptr;
    if (c.outfile) {
      snprintf(outfile, sizeof outfile, "%s", c.outfile);
      out = outfile;
    }
    char inputName[13], archiveName[13];
    composeInputName(infile, inputName);
    composeArchiveName(infile, out, archiveName);
    EXPECT_STREQ(inputName, c.inputName) << c.infile;
    EXPECT_STREQ(archiveName, c.archiveName) << c.infile;
  }
}

TEST(ArchiveNaming, CaseMappingTouchesAsciiLettersOnly) {
  // Bytes above 127 must pass unchanged, whatever the locale calls them. The hyphen ends the hex
  // escape, which would otherwise swallow the 9.
  char s[] = "aZ\x82\xe9-9";
  upperAscii(s);
  EXPECT_STREQ(s, "AZ\x82\xe9-9");
  lowerAscii(s);
  EXPECT_STREQ(s, "az\x82\xe9-9");
}

TEST(ArchiveNaming, AttributeString) {
  struct Case {
    uint16_t attributes;
    const char* text;
  } cases[] = {
      {0x03, "--HR-"}, {0x20, "A--RW"}, {0x27, "ASHR-"}, {0x00, "---RW"}, {0x04, "-S-RW"}, {0x01, "---R-"},
  };
  // 0x20 shows as A, 0x04 as S and 0x02 as H. Bit 0x01 removes the W, so 0x27 gives "ASHR-" and
  // 0x20 gives "A--RW".
  for (const Case& c : cases) {
    char text[6];
    attributeText(c.attributes, text);
    EXPECT_STREQ(text, c.text) << c.attributes;
  }
}

}  // namespace
