#include "viewer/startup.h"

int main() { return viewerMain(); }
