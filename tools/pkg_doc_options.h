// vrn-pkg doc's command line: the options as given, checked against each other.
#pragma once
#include <cstdint>

#include "tools/pkg_markdown.h"

struct DocOptions {
  const char* out = nullptr;
  const char* viewer = nullptr;
  const char* target = nullptr;
  const char* source = nullptr;
  const char* title = nullptr;
  const char* exitNote = nullptr;
  const char* textColors = "15,1";
  const char* barColors = "0,3";
  const char* passwordFile = nullptr;
  const char* font = nullptr;
  const char* language = nullptr;
  const char* index = nullptr;
  const char* encoding = "auto";
  bool print = false, notice = false, askPassword = false, raw = false;
  // Markdown sources: the layout options as given (checked when used).
  bool markdown = false, replace = false, strict = false;
  bool plain = false;           // SOURCE is plain UTF-8 text
  bool markdownByName = false;  // read as Markdown for its name alone
  const char* wrap = nullptr;
  const char* mdColors[5] = {};  // heading, emphasis, strong, code, dim
};

// --help: the usage is printed and the command ends successfully.
inline constexpr int kHelpShown = -1;

// 0 on success, 2 on a usage error (message and usage printed), kHelpShown.
int parseDocOptions(int argc, char** argv, DocOptions* o);
// FG,BG as a colour byte (background high). 0 or -1 after a message.
int parseColors(const char* option, const char* text, uint8_t* out);
// The Markdown layout that the options ask for, on the text colours. 0 or -1 after a message.
int markdownStyle(const DocOptions& o, uint8_t textColors, MarkdownStyle* st);
