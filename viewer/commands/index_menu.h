// I: the document's index as a menu.
#pragma once

// May set topOffset to a chosen entry; the key loop counts the lines moved from savedTop
// and redraws, also after Esc.
void showIndexMenu(void);
