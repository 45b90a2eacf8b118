#include "viewer/commands/jump.h"

#include <cstdlib>
#include <cstring>

#include "platform/screen.h"
#include "viewer/screen/input_fields.h"
#include "viewer/screen/line_count.h"
#include "viewer/screen/page_view.h"
#include "viewer/screen/viewer_state.h"
#include "viewer/screen/window_primitives.h"
#include "viewer/store/language.h"
#include "viewer/store/wrap32.h"

namespace {

constexpr int kPageDigits = 6;

// The page's first line and the offset 2 bytes before it, or false when the text ends
// before that line, or when the line lies below the last page's top: a totalLines
// larger than the text's count (a damaged header) has pages the text does not fill.
bool findPageStart(int32_t page, int32_t* line, int32_t* before) {
  ViewerState& v = gViewer;
  int32_t t = (page - 1) * (v.screenRows - 2);
  if (t == 0) t = 1;
  *line = t;
  if (t == 1) {
    *before = sub32(v.textStart, 2);
    return true;
  }
  // Line t starts after the text's (t - 1)-th CR.
  if (scanLineEnds(v.textStart, v.textLength, t - 1, before) != t - 1) return false;
  return *before <= v.lastPageBreak;
}

}  // namespace

void jumpToPage(void) {
  ViewerState& v = gViewer;
  const int row = v.screenRows;
  screenGetRect(1, row, kScreenCols, row, gScratch.screenSave);
  fillArea(1, row, kScreenCols, row, ' ', v.barBackColor, v.barBackColor);
  putTextAt(1, row, gLanguage.jumpPrompt, v.barTextColor, v.barBackColor);

  zeroFill(gScratch.lineText, sizeof gScratch.lineText);
  screenSetCursorVisible(true);
  int column = screenTextCells(gLanguage.jumpPrompt) + 2;
  int typed = editField(column, row, kPageDigits, gScratch.lineText, v.barTextColor, v.barBackColor, 1);
  screenSetCursorVisible(false);
  if (typed == kFieldScreenChanged) return;
  fillArea(1, row, kScreenCols, row, ' ', v.barBackColor, v.barBackColor);

  bool refused = false;
  if (typed == 0 && gScratch.lineText[0] != 0) {
    // Six digits at most: the number fits 32 bits.
    int32_t page = int32_t(strtol(gScratch.lineText, nullptr, 10));
    refused = page < 1 || page > pageCount();
    if (!refused) {
      putTextAt(1, row, gLanguage.jumpMessage, v.barTextColor, v.barBackColor);
      // The scan may take a while on a long text: show the message first.
      screenRefresh();
      int32_t line = 0, before = 0;
      if (findPageStart(page, &line, &before)) {
        v.topOffset = add32(before, 2);
        v.topLine = line;
      }
    }
  }
  screenPutRect(1, row, kScreenCols, row, gScratch.screenSave);
  // A page the document does not have: nothing moves, and the beep says so.
  if (refused) beep();
}
