// Console key events in the byte language of a terminal: the key decoder above reads
// what a terminal sends, so a console key becomes the same bytes (the cursor block and
// function keys as xterm sends them, Alt as an ESC prefix, Ctrl+letter as its control
// code), and both hosts share one decoder and one set of BIOS codes.
#pragma once
#include <windows.h>

// The bytes of one key press into out (16 bytes); 0 for a key that sends nothing (a
// lone Shift, the first half of a surrogate pair, which the second completes).
int consoleKeyBytes(const KEY_EVENT_RECORD& key, char* out);

// The mouse as a terminal reports it to a program that asked for mouse reports (SGR:
// ESC [ < button ; column ; row M): a wheel notch (64 up, 65 down, one report each) and
// a press of the left button (0), only while the full screen wants them
// (consoleReportMouse), as on Linux. 0 for every other mouse event.
void consoleReportMouse(bool on);
int consoleMouseBytes(const MOUSE_EVENT_RECORD& mouse, char* out, int cap);
