// vrn-pkg doc's command line: the options, their rules, and the values that need parsing.
#include "tools/pkg_doc_options.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "tools/pkg_error.h"
#include "tools/pkg_target.h"

namespace {

// Turns the doc command's arguments into a DocOptions and refuses combinations that contradict
// each other. parseDocOptions fills the struct from two option tables, settles whether SOURCE is
// Markdown, and ends in checkOptionRules. Colours and the wrap width stay strings until
// parseColors and markdownStyle convert them; markdownStyle needs the colour byte that parseColors
// builds, because it compares part colours with the background in it. Usage errors return 2 and
// bad values -1. The order of these five names is also the order of mdColors and of the targets in
// markdownStyle.
const char* const kMdColorOptions[5] = {"--heading-color", "--emphasis-color", "--strong-color", "--code-color",
                                        "--dim-color"};

// The defaults quoted here repeat those in DocOptions and MarkdownStyle, so changing one there
// means changing this text too.
const char kDocUsage[] =
    "usage: vrn-pkg doc --out FILE [options] SOURCE\n"
    "  --viewer PATH          bare viewer to start from (default: vrn_doc.bare beside vrn-pkg)\n"
    "  --target NAME          the bare viewer built for NAME: linux-x86_64, linux-aarch64,\n"
    "                         linux-armhf or windows-x86_64\n"
    "  --title TEXT           title bar text (at most 50 characters)\n"
    "  --exit-note TEXT       note printed when the viewer ends (at most 50 characters)\n"
    "  --text-colors FG,BG    text colours, console numbers 0-15 (default 15,1)\n"
    "  --bar-colors FG,BG     title and status bar colours (default 0,3)\n"
    "  --print                mark the document printable: the viewer's Alt+P prints the\n"
    "                         whole text and Ctrl+P a range of pages, to LPT1-LPT3\n"
    "  --notice               show the language's startNotice before the first page\n"
    "  --password-file FILE   demand the password on the first line of FILE\n"
    "  --password             demand a password, asked here with masked entry\n"
    "  --font FILE            carry a 256-glyph 8x16 font (PSF1, PSF2 or 4096 raw bytes)\n"
    "  --language FILE        interface texts, lines NAME=TEXT (default: English); or one of\n"
    "                         de, es, fr, ja, ru, zh (ja, ru, zh: UTF-8 documents)\n"
    "  --encoding E           auto (default), cp437 or utf-8: how the text is stored; auto takes\n"
    "                         code page 437 unless a letter or character would be lost to it\n"
    "  --raw                  SOURCE is code page 437 text (UTF-8 with --encoding utf-8), stored\n"
    "                         byte for byte\n"
    "  --index FILE           with --raw: index lines OFFSET<TAB>TITLE\n"
    "  --markdown             SOURCE is Markdown (GitHub's, HTML included); headings make the index\n"
    "                         (the default for a SOURCE named *.md or *.markdown)\n"
    "  --plain                SOURCE is plain UTF-8 text, braces and all; long lines wrapped\n"
    "  --wrap N               with --markdown or --plain: wrap text at N cells, 20 to 137 (default 78)\n"
    "  --strict               refuse what would have to change to fit the viewer (Markdown and\n"
    "                         plain: characters, folded lines; raw: lines over the limits)\n"
    "  --replace              with --markdown: accepted; characters take their closest form anyway\n"
    "  --heading-color N      with --markdown: colour 0-15 of headings (default 14)\n"
    "  --emphasis-color N     with --markdown: colour of *emphasis* (default 11)\n"
    "  --strong-color N       with --markdown: colour of **strong** and table headers (default 13)\n"
    "  --code-color N         with --markdown: colour of code (default 10)\n"
    "  --dim-color N          with --markdown: link addresses, images, quote bars, rules (default 7)\n";

// Returns 2 so that callers can pass the result straight on as their own; a null arg leaves out
// the ": " part.
int usageError(const char* what, const char* arg) {
  pkgCommandError("doc", "%s%s%s", what, arg ? ": " : "", arg ? arg : "");
  fputs(kDocUsage, stderr);
  return 2;
}

// Options that exclude or need each other. 0, or 2 after the usage message.
int checkOptionRules(const DocOptions& o) {
  // The first broken rule decides the message, and the later ones are not looked at.
  if (!o.out) return usageError("--out FILE is required", nullptr);
  if (!o.source) return usageError("missing SOURCE", nullptr);
  if (o.viewer && o.target) return usageError("--viewer and --target exclude each other", nullptr);
  if (o.target && !pkgKnownTarget(o.target))
    return usageError("unknown target; one of linux-x86_64, linux-aarch64, linux-armhf, windows-x86_64", o.target);
  if (o.passwordFile && o.askPassword) return usageError("--password and --password-file exclude each other", nullptr);
  if (o.index && !o.raw) return usageError("--index is for --raw sources; markup holds its own index entries", nullptr);
  // Counts the readings asked for by option; Markdown chosen from the file name counts 0. With
  // --raw --plain the sum is 1 + 0 + 1 = 2, which is refused, while no option at all gives 0 and
  // passes.
  if (int(o.raw) + int(o.markdown && !o.markdownByName) + int(o.plain) > 1)
    return usageError("--raw, --markdown and --plain exclude each other", nullptr);
  if (strcmp(o.encoding, "auto") != 0 && strcmp(o.encoding, "cp437") != 0 && strcmp(o.encoding, "utf-8") != 0)
    return usageError("--encoding takes auto, cp437 or utf-8", o.encoding);
  // A colour counts as given when its pointer is set, even if its value is empty. The numbers
  // themselves are checked in markdownStyle.
  bool mdOption = o.replace;
  for (const char* c : o.mdColors) mdOption = mdOption || c;
  if (mdOption && !o.markdown)
    return usageError("--replace and the --...-color options are for --markdown sources", nullptr);
  if (o.wrap && !o.markdown && !o.plain) return usageError("--wrap is for --markdown and --plain sources", nullptr);
  return 0;
}

// A name ending in .md or .markdown, in any case.
bool markdownName(const char* path) {
  size_t n = strlen(path);
  for (const char* ext : {".md", ".markdown"}) {
    size_t e = strlen(ext);
    // The length test comes first because it keeps the index n - e - 1 in range. "a.md" (4 > 3,
    // preceded by 'a') matches; ".md" and "docs/.md" are bare extensions without a name and do
    // not.
    if (n > e && strcasecmp(path + n - e, ext) == 0 && path[n - e - 1] != '/') return true;
  }
  return false;
}

}  // namespace

// Stores pointers into argv, so argv must outlive o. Options not given keep the defaults already
// in o, and a repeated value option keeps its last value.
int parseDocOptions(int argc, char** argv, DocOptions* o) {
  struct ValueOption {
    const char* name;
    const char** target;
  } values[] = {{"--out", &o->out},
                {"--viewer", &o->viewer},
                {"--target", &o->target},
                {"--title", &o->title},
                {"--exit-note", &o->exitNote},
                {"--text-colors", &o->textColors},
                {"--bar-colors", &o->barColors},
                {"--password-file", &o->passwordFile},
                {"--font", &o->font},
                {"--language", &o->language},
                {"--index", &o->index},
                {"--encoding", &o->encoding},
                {"--wrap", &o->wrap},
                {kMdColorOptions[0], &o->mdColors[0]},
                {kMdColorOptions[1], &o->mdColors[1]},
                {kMdColorOptions[2], &o->mdColors[2]},
                {kMdColorOptions[3], &o->mdColors[3]},
                {kMdColorOptions[4], &o->mdColors[4]}};
  struct FlagOption {
    const char* name;
    bool* target;
  } flags[] = {{"--print", &o->print},   {"--notice", &o->notice},     {"--password", &o->askPassword},
               {"--raw", &o->raw},       {"--markdown", &o->markdown}, {"--replace", &o->replace},
               {"--strict", &o->strict}, {"--plain", &o->plain}};
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      fputs(kDocUsage, stdout);
      return kHelpShown;
    }
    // Only two leading dashes make an option, so an argument such as "-x" is taken as SOURCE.
    if (strncmp(a, "--", 2) != 0 || strcmp(a, "--") == 0) {
      if (strcmp(a, "--") == 0) {
        if (i + 1 >= argc) return usageError("missing SOURCE", nullptr);
        // After "--" the next argument is SOURCE however it is spelled, so "-- --raw" names a file
        // called "--raw". Parsing of options resumes after it.
        a = argv[++i];
      }
      if (o->source) return usageError("more than one SOURCE", a);
      o->source = a;
      continue;
    }
    bool done = false;
    for (auto& v : values) {
      size_t len = strlen(v.name);
      if (strncmp(a, v.name, len) != 0) continue;
      // For "--wrap=60" len is 6, a[6] is '=' and the value starts at a + 7. "--wrap=" stores an
      // empty string, which still counts as given.
      if (a[len] == '=') {
        *v.target = a + len + 1;
      } else if (a[len] == 0) {
        // The following argument is taken whatever it looks like: "--title --raw" sets the title
        // to "--raw".
        if (i + 1 >= argc) return usageError("option needs a value", a);
        *v.target = argv[++i];
      } else {
        // Only a prefix matched: "--output" begins with "--out" but goes on with 'p', so the
        // search continues.
        continue;
      }
      done = true;
      break;
    }
    // Flags must match in full, so "--raw=1" ends as an unknown option.
    for (auto& f : flags)
      if (!done && strcmp(a, f.name) == 0) {
        *f.target = true;
        done = true;
      }
    if (!done) {
      // Caught before the general message below, which would repeat the argument and so print the
      // password.
      if (strncmp(a, "--password=", 11) == 0)
        return usageError("a password is never taken from the command line; use --password-file FILE or --password",
                          nullptr);
      return usageError("unknown option", a);
    }
  }
  // A source named for Markdown is read as Markdown unless another reading is asked for.
  if (o->source && !o->markdown && !o->raw && !o->plain && markdownName(o->source)) {
    // Settled after the loop because --raw or --plain may follow SOURCE, and before
    // checkOptionRules, whose colour and wrap rules depend on markdown.
    o->markdown = true;
    o->markdownByName = true;
  }
  return checkOptionRules(*o);
}

// On failure *out is left untouched. "15,1" gives 1 << 4 | 15 = 0x1F.
int parseColors(const char* option, const char* text, uint8_t* out) {
  int fg = -1, bg = -1, used = 0;
  // %n is not counted in sscanf's result, hence 2. It records where parsing stopped: for "15,1x"
  // used is 4 and text[4] is 'x', so trailing characters are refused.
  if (sscanf(text, "%d,%d%n", &fg, &bg, &used) != 2 || text[used] != 0 || fg < 0 || fg > 15 || bg < 0 || bg > 15) {
    pkgError("%s %s: expected FG,BG with console colour numbers 0 to 15", option, text);
    return -1;
  }
  if (fg == bg) {
    pkgError("%s %s: text and background colour are the same", option, text);
    return -1;
  }
  *out = uint8_t(bg << 4 | fg);
  return 0;
}

namespace {

// One console colour number 0-15 that differs from the text background.
int parseColor(const char* option, const char* text, int background, int* out) {
  int c = -1, used = 0;
  // The same end-of-text test as in parseColors, with one number expected.
  if (sscanf(text, "%d%n", &c, &used) != 1 || text[used] != 0 || c < 0 || c > 15) {
    pkgError("%s %s: expected a console colour number 0 to 15", option, text);
    return -1;
  }
  if (c == background) {
    pkgError("%s %s: the same colour as the text background", option, text);
    return -1;
  }
  *out = c;
  return 0;
}

}  // namespace

// Parts without an option keep the values already in st. After a failure st may be partly changed.
int markdownStyle(const DocOptions& o, uint8_t textColors, MarkdownStyle* st) {
  if (o.wrap) {
    int w = -1, used = 0;
    if (sscanf(o.wrap, "%d%n", &w, &used) != 1 || o.wrap[used] != 0 || w < 20 || w > 137) {
      pkgError("--wrap %s: expected a width of 20 to 137 cells", o.wrap);
      return -1;
    }
    st->wrap = w;
  }
  int* targets[5] = {&st->headingColor, &st->emphasisColor, &st->strongColor, &st->codeColor, &st->dimColor};
  // The background is the high half of the byte: with the default 0x1F it is 1, so "--code-color
  // 1" is refused.
  for (int i = 0; i < 5; i++)
    if (o.mdColors[i] && parseColor(kMdColorOptions[i], o.mdColors[i], textColors >> 4, targets[i]) != 0) return -1;
  st->background = textColors >> 4;
  st->strict = o.strict;
  return 0;
}
