// vrn-pkg's messages on standard error: one place for their prefix and line end.
#pragma once

// "vrn-pkg: " + the printf-style text + a newline, written at once.
void pkgError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same for a subcommand's own messages: "vrn-pkg COMMAND: " + text + newline.
void pkgCommandError(const char* command, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
