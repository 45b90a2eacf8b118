#include "viewer/commands/print.h"

#include <cstdio>
#include <cstring>

#include "format/text_marks.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "platform/screen.h"
#include "viewer/screen/input_fields.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/screen/window_size.h"
#include "viewer/store/doc_reader.h"
#include "viewer/store/language.h"
#include "viewer/store/page_geometry.h"

namespace {

// The text goes out in steps; each read holds a few bytes of the next step, so that a
// mark that starts at a step's end is seen whole.
constexpr int32_t kPrintStep = 4000;
constexpr int32_t kPrintLookAhead = 10;
static_assert(kPrintLookAhead >= kLongestMark);
static_assert(kPrintStep + kPrintLookAhead <= int32_t(sizeof ViewerScratch::scanBuffer));

// The notice box stays inside this rectangle for notices of up to 22 characters.
constexpr int kBoxSaveLeft = 28, kBoxSaveRight = 55, kBoxTop = 11, kBoxBottom = 13;

PrinterJob gJob;

bool portReady(uint8_t status) {
  const uint8_t bad = PRINTER_TIMEOUT | PRINTER_IO_ERROR | PRINTER_OUT_OF_PAPER;
  const uint8_t good = PRINTER_SELECTED | PRINTER_NOT_BUSY;
  return (status & bad) == 0 && (status & good) == good;
}

void emptyBar(void) {
  int rows = gViewer.screenRows;
  fillArea(1, rows, kScreenCols, rows, ' ', gViewer.barBackColor, gViewer.barBackColor);
}

void saveBottomRow(void) {
  int rows = gViewer.screenRows;
  screenGetRect(1, rows, kScreenCols, rows, gScratch.screenSave);
}

void restoreBottomRow(void) {
  int rows = gViewer.screenRows;
  screenPutRect(1, rows, kScreenCols, rows, gScratch.screenSave);
}

// Digits of a page field (at most 5, so no overflow).
int32_t fieldNumber(const char* text) {
  int32_t n = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; p++) n = n * 10 + (*p - '0');
  return n;
}

// One page field on the bottom row: 0 with the number typed, -1 on Esc or an empty
// field, kFieldScreenChanged.
int readPageField(int column, int32_t* number) {
  ViewerState& v = gViewer;
  zeroFill(gScratch.lineText, sizeof gScratch.lineText);
  screenSetCursorVisible(true);
  int r = editField(column, v.screenRows, 5, gScratch.lineText, v.barTextColor, v.barBackColor, 1);
  screenSetCursorVisible(false);
  if (r == kFieldScreenChanged) return r;
  if (r != 0 || gScratch.lineText[0] == 0) return -1;
  *number = fieldNumber(gScratch.lineText);
  return 0;
}

// The two page prompts; 0 with the lines [first, last) to print, -1 when the command
// ends, kFieldScreenChanged when it ends over a new layout.
int askPageRange(int32_t* first, int32_t* last) {
  ViewerState& v = gViewer;
  int rows = v.screenRows;
  int promptLength = screenTextCells(gLanguage.fromPagePrompt);
  emptyBar();
  putTextAt(1, rows, gLanguage.fromPagePrompt, v.barTextColor, v.barBackColor);
  int32_t fromPage, toPage;
  if (int r = readPageField(promptLength + 2, &fromPage); r != 0) return r;
  int digits = int(strlen(gScratch.lineText));
  putTextAt(promptLength + digits + 3, rows, gLanguage.toPageLabel, v.barTextColor, v.barBackColor);
  int labelLength = screenTextCells(gLanguage.toPageLabel);
  if (int r = readPageField(promptLength + digits + labelLength + 4, &toPage); r != 0) return r;
  int32_t pages = pageCount();
  if (toPage > pages || fromPage < 1 || toPage < fromPage) {
    beep();  // a range the document does not have: said, not silently dropped
    return -1;
  }
  int32_t perPage = rows - 2;
  *first = (fromPage - 1) * perPage;
  // The last page ends beyond the text, so its range runs to the end.
  *last = (toPage == pages ? toPage + 1 : toPage) * perPage;
  return 0;
}

// The whole text as one stream, markup left out; with a range only lines first to
// last - 1 (see askPageRange) and not the CR LF before line first.
void runPrintJob(bool range, int32_t first, int32_t last) {
  ViewerState& v = gViewer;
  const int32_t length = v.textLength;
  uint8_t* w = gScratch.scanBuffer;
  TextReader reader;
  if (textReaderOpen(&reader, v.textStart) != 0) return;
  int32_t have =
      textReaderRead(&reader, w, length < kPrintStep + kPrintLookAhead ? length : kPrintStep + kPrintLookAhead);
  int32_t stepStart = 0;  // text position of w[0]
  int32_t begin = 0;      // where this step's work begins: past what the last step skipped
  int32_t line = 1;
  while (stepStart < length && have > 0) {
    int32_t stepLength = length - stepStart < kPrintStep ? length - stepStart : kPrintStep;
    if (stepLength > have) stepLength = have;
    int32_t i = begin;
    while (i < stepLength) {
      // The read ends at the text's end or past this step, so a mark is seen whole.
      TextMark mark = textMarkAt(w + i, size_t(have - i));
      if (isTextMark(mark)) {
        i += mark.length;
        continue;
      }
      uint8_t b = w[i];
      if (b == kCR) {
        line++;
        if (range && line == first) {
          i += 2;
          continue;
        }
      }
      if (!range || (first <= line && line < last)) printerPut(&gJob, b);
      i++;
    }
    // The line counter only grows: past the range nothing more is sent.
    if (range && line >= last) break;
    begin = i - stepLength;
    stepStart += stepLength;
    int32_t kept = have - stepLength;
    memmove(w, w + stepLength, size_t(kept));
    int32_t left = length - stepStart;
    int32_t want = (left < kPrintStep + kPrintLookAhead ? left : kPrintStep + kPrintLookAhead) - kept;
    have = kept + (want > 0 ? textReaderRead(&reader, w + kept, want) : 0);
  }
  textReaderClose(&reader);
}

// A job that did not reach its printer is told on the bottom row, as the missing printer is.
void showJobFailure(const char* message) {
  ViewerState& v = gViewer;
  saveBottomRow();
  emptyBar();
  char shown[kScreenCols + 1];
  snprintf(shown, sizeof shown, "%s", message);
  putTextAt(1, v.screenRows, shown, v.barTextColor, v.barBackColor);
  beep();
  if (waitForKey(false) == KEY_NONE) return;
  restoreBottomRow();
}

}  // namespace

int findReadyPrinter(void) {
  for (int port = 0; port < kPrinterPorts; port++)
    if (portReady(printerStatus(port))) return port;
  return -1;
}

void printDocument(bool pageRange) {
  ViewerState& v = gViewer;
  const int port = findReadyPrinter();
  if (port == -1) {
    bottomAlert();
    return;
  }
  int rows = v.screenRows;
  saveBottomRow();
  int32_t first = 0, last = 0;
  if (int r = pageRange ? askPageRange(&first, &last) : 0; r != 0) {
    if (r != kFieldScreenChanged) restoreBottomRow();
    return;
  }
  emptyBar();
  putTextAt(1, rows, gLanguage.printReadyMessage, v.barTextColor, v.barBackColor);
  const uint16_t key = waitForKey(false);
  // A new layout meanwhile ends the command as Esc does, with nothing printed.
  if (key == KEY_NONE) return;
  restoreBottomRow();
  if (key == KEY_ESC) return;

  int box = v.backColor == 1 ? 5 : 1;
  int length = screenTextCells(gLanguage.printingNotice);
  int left = (kScreenCols - length) / 2 - 1;
  int right = (kScreenCols - length) / 2 + length + 2;
  // What the box and its shadow cover, also when a long notice makes it wider.
  int saveLeft = left < kBoxSaveLeft ? left : kBoxSaveLeft;
  int saveRight = right + 2 > kBoxSaveRight ? right + 2 : kBoxSaveRight;
  if (saveLeft < 1) saveLeft = 1;
  if (saveRight > kScreenCols) saveRight = kScreenCols;
  screenGetRect(saveLeft, kBoxTop, saveRight, kBoxBottom + 1, gScratch.screenSave);
  drawFrameBox(left, kBoxTop, right, kBoxBottom, 15, box, 1);
  putTextCentered(kBoxTop + 1, gLanguage.printingNotice, 14, box);
  // The keyboard is not read during the job, so the notice must go out now.
  screenRefresh();

  zeroFill(gScratch.scanBuffer, kPrintStep);
  int opened = printerOpen(&gJob, port);
  // A UTF-8 document's bytes are UTF-8 already: every target takes them as they are.
  if (opened == 0 && documentIsUtf8()) gJob.utf8 = false;
  if (opened == 0) runPrintJob(pageRange, first, last);
  int closed = opened == 0 ? printerClose(&gJob) : -1;
  zeroFill(gScratch.scanBuffer, kPrintStep);
  screenPutRect(saveLeft, kBoxTop, saveRight, kBoxBottom + 1, gScratch.screenSave);
  if (closed != 0) showJobFailure(gJob.message);
}
