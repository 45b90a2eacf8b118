#include "archive/archive_format.h"
#include "archive/commands.h"
#include "platform/dos_file.h"
#include "platform/line_console.h"

namespace {

void printDashes(void) {
  char line[72];
  for (int i = 0; i < 71; i++) line[i] = '-';
  line[71] = 0;
  conWrite(line);
  conWrite("\n");
}

// Moves within the current row, so the cells of a table line are written left to right.
void atColumn(int x) { conGotoXY(x, conWhereY()); }

}  // namespace

// The fourth place is fixed; the read-only bit 0x01 clears the W instead. For example, 0x21 gives
// "A--R-" and 0x20 gives "A--RW".
void attributeText(uint16_t attributes, char out[6]) {
  out[0] = (attributes & 0x20) ? 'A' : '-';
  out[1] = (attributes & 0x04) ? 'S' : '-';
  out[2] = (attributes & 0x02) ? 'H' : '-';
  out[3] = 'R';
  out[4] = (attributes & 0x01) ? '-' : 'W';
  out[5] = 0;
}

Failure showArchiveInfo(const char* archivePath, const char* inputName) {
  ArchiveHeader header;
  int archive = -1;
  if (Failure f = openValidArchive(archivePath, inputName, &header, &archive); failed(f)) return f;

  // The archive file's own time, not the stored one. Date 0x58CF prints as 15.06.2024 (day 15,
  // month 6, 1980 + 44); time 0x6DAF as 13:45:30, seconds being kept halved.
  uint16_t date = 0, time = 0;
  dosGetFileTime(archive, &date, &time);
  dosClose(archive);
  conPrintf("Archive %s, created: %.2d.%.2d.%.4d at %.2d:%.2d:%.2d.\n\n", inputName, date & 0x1F, (date >> 5) & 0x0F,
            1980 + (date >> 9), time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);

  char name[13];
  storedNameText(&header, name);
  // A crafted name must not break the table with line breaks, tabs or bells.
  for (char* p = name; *p; p++)
    if (uint8_t(*p) < 0x20 || uint8_t(*p) == 0x7F) *p = '?';
  conWrite("File");
  atColumn(17);
  conWrite("Size");
  atColumn(34);
  conWrite("Date");
  atColumn(49);
  conWrite("Time");
  atColumn(62);
  conWrite("Attributes\n");
  printDashes();

  uint16_t d = header.dateStamp, t = header.timeStamp;
  char attributes[6];
  attributeText(header.attributes, attributes);
  conPrintf("%s", name);
  atColumn(17);
  conPrintf("%ld", long(header.dataLength));
  atColumn(34);
  conPrintf("%.2d.%.2d.%.4d", d & 0x1F, (d >> 5) & 0x0F, 1980 + (d >> 9));
  atColumn(49);
  conPrintf("%.2d:%.2d:%.2d", t >> 11, (t >> 5) & 0x3F, (t & 0x1F) * 2);
  atColumn(62);
  conPrintf("%s", attributes);
  conWrite("\n");
  printDashes();
  return kNoFailure;
}
