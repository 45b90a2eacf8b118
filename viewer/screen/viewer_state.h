// The viewer's one global record: positions, geometry, colours and fixed buffers.
#pragma once
#include <cstdint>

#include "viewer/store/document.h"

struct ViewerState {
  int32_t textStart;
  int32_t textLength;
  int32_t totalLines;
  int32_t lastPageBreak;
  int32_t secondLineOffset;
  int32_t topOffset;
  int32_t topLine;
  int32_t savedTop;
  int32_t continueTop;
  int16_t continueMoved;
  int16_t searchHit;
  uint16_t lastKey;
  int16_t screenRows;
  int16_t tallMode;
  int16_t columnShift;
  int16_t textColor, backColor;
  int16_t origTextColor, origBackColor;
  int16_t barTextColor, barBackColor;
  char searchText[51];
  int16_t matchColumn;
  int16_t indexSelected, indexCursorRow, indexFirst;
  char indexTitle[51];
  int16_t printerPort;
  int32_t fontSize;
  char exePath[4096];
  int docHandle;

  uint8_t pageWindow[4000 + 1];  // always followed by a zero byte
  uint8_t lineCells[274 + 1];
  uint8_t screenSave[8000];
  char lineText[80 + 1];
  uint8_t countBuffer[4096];
  uint8_t scanBuffer[4096];
};

extern ViewerState gViewer;
