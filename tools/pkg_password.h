// vrn-pkg's document password.
#pragma once

// Document password (printable ASCII, 1 to 50 characters) into a zero-filled 51-byte
// buffer: the first line of a file, or asked twice on the terminal with masked entry.
int readPasswordFile(const char* path, char* password51);
int askPassword(char* password51);
