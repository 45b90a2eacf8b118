// F1: the help screen.
// Records: reads gViewer (rows, colours) and gLanguage, the key table's rows; borrows
// gScratch.screenSave.
#pragma once
#include <cstdint>

// Key names on the help screen: the name padded with blanks, then a hyphen.
inline constexpr int kHelpLabelWidth = 12;
// The first descriptions, down to ESC, fill the left column; the rest the right one.
inline constexpr int kHelpLeftRows = 11;

// One row of the help: the key's name as listed and the number (from 1) of its
// description in the language table's keyHelp. The key table holds one per listed key.
struct HelpRow {
  const char* label;   // kHelpLabelWidth characters
  int8_t description;  // 0: the key is not listed
};

// Draws the help for the rows given (in description order, those that apply under the
// document's flags), waits for one key and restores the screen; the loop does not redraw.
void showHelpScreen(const HelpRow* rows, int count);
// The help's frame, title, key rows and footer, drawn over whatever the screen shows.
void drawHelpScreen(const HelpRow* rows, int count);
// Top row of the help's frame on a screen of screenRows rows.
int helpTopRow(int screenRows);
