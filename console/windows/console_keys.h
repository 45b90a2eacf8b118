// Console key events in the byte language of a terminal: the key decoder above reads
// what a terminal sends, so a console key becomes the same bytes (the cursor block and
// function keys as xterm sends them, Alt as an ESC prefix, Ctrl+letter as its control
// code), and both hosts share one decoder and one set of BIOS codes.
#pragma once
#include <windows.h>

// The bytes of one key press into out (16 bytes); 0 for a key that sends nothing (a
// lone Shift, half of a surrogate pair).
int consoleKeyBytes(const KEY_EVENT_RECORD& key, char* out);

// The mouse wheel as a terminal reports it to a program that asked for mouse reports
// (SGR: ESC [ < 64 or 65 ; column ; row M, one per notch): only while the full screen
// wants it (consoleReportWheel), as on Linux. 0 for every other mouse event.
void consoleReportWheel(bool on);
int consoleWheelBytes(const MOUSE_EVENT_RECORD& mouse, char* out, int cap);
