// One-line input on the console: an edited field and a masked password field.
// Records: none; the caller's buffer and the console.
#pragma once

// editField's result when the terminal changed the row count while it waited: the
// screen is laid out anew, so the caller ends at once and restores nothing.
constexpr int kFieldScreenChanged = -2;
constexpr int kFieldOfferSelected = 2;

// mode 0: printable characters 0x20-0x7E, and the letters and signs of code page 437
// (0x80-0xFE) as their bytes; one the code page lacks, or 0xFF (the text's own code
// byte), is refused with a beep; mode 1: digits only; mode
// kFieldOfferSelected: as mode 0, with the text offered selected (shown in the field's
// colours reversed): the first character typed replaces it, an editing key (Left,
// Right, Home, End, Backspace, Delete) keeps it and edits it, Enter takes it.
// 0 on Enter, -1 on Esc, kFieldScreenChanged.
int editField(int column, int row, int maxLength, char* text, int foreground, int background, int mode);
// Echoes '*' per character; always starts empty. 0 on Enter, -1 on Esc. Works in line
// mode (before the first page) as well as on the full screen.
int readMaskedField(int column, int row, int maxLength, char* text, int foreground, int background);
