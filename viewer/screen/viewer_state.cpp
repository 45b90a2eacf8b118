#include "viewer/screen/viewer_state.h"

ViewerState gViewer;
