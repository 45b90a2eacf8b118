#include "viewer/store/startup.h"

int main() { return viewerMain(); }
