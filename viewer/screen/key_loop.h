// The viewer's key loop: line, page and sideways movement and the dispatch of keys.
#pragma once
#include <cstdint>

// Redraws, then reads keys until Esc; Esc runs the exit sequence before returning.
void runKeyLoop(void);
// One key as the loop handles it (drawing included). Returns 1 after Esc's exit
// sequence, else 0.
int dispatchKey(uint16_t key);

// Movements; each returns 1 when the loop redraws afterwards, 0 when nothing moved.
int moveLineDown(void);
int moveLineUp(void);
int moveHome(void);
int moveEnd(void);
int movePageDown(void);
int movePageUp(void);
int shiftRight(void);
int shiftLeft(void);
int shiftFullRight(void);
int shiftFullLeft(void);

// Line counting between savedTop and topOffset, and the move to a line start.
void countLinesForward(void);
void countLinesBack(void);
void moveTopToLineStart(void);
