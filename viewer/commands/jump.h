// J: jump to a page typed on the status row.
#pragma once

// May set topOffset and topLine; the key loop redraws afterwards.
void jumpToPage(void);
