// The names the driver composes from the command line, with the 8.3 cuts.
#pragma once

// ASCII letters only, in place.
void upperAscii(char* s);
void lowerAscii(char* s);

// The infile's name and extension joined (infile already uppercased); 13 bytes.
void composeInputName(const char* infile, char out[13]);
// The outfile's name part (uppercased) when there is one and it is not empty, else
// the infile's; then ".VRN". 13 bytes.
void composeArchiveName(const char* infile, const char* outfile, char out[13]);
