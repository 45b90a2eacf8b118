// vrn-pkg's messages on standard error: one place for their prefix and line end.
#pragma once
#include <cstddef>
#include <string>

// A message's text (a file name in it, a name read from a file) as a terminal may show
// it: UTF-8 as it stands, but every control character and every byte that is no valid
// UTF-8 as the line console shows a code page 437 byte (shownGlyph), never raw.
std::string shownText(const std::string& text);

// "vrn-pkg: " + the printf-style text (through shownText) + a newline, written at once.
void pkgError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same for a subcommand's own messages: "vrn-pkg COMMAND: " + text + newline.
void pkgCommandError(const char* command, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Every allocation that fails (operator new, cmark's, gumbo's, ICU's) ends the run with
// "vrn-pkg: NAME: out of memory" and status 1; an output not yet complete is removed as
// at every exit. NAME is the file the command works on (the source), set before the work
// (nullptr: none); the message is composed here, as nothing may be allocated then.
void pkgSetOutOfMemoryName(const char* name);
[[noreturn]] void pkgOutOfMemory(void);
// The C allocator's calls that end the run the same way instead of giving nullptr, for
// the libraries that take an allocator.
void* pkgCalloc(size_t count, size_t size);
void* pkgRealloc(void* p, size_t size);
// operator new, cmark, gumbo and ICU: all of them through the calls above (main, first).
void pkgHandleOutOfMemory(void);
