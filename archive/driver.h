// VRN's entry: start-up checks, banner, arguments, and the one command of the run.
#pragma once

// The process's exit status.
int runVrn(int argc, char** argv);
