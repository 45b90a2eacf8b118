// Helpers for the document block tests: running vrn-pkg and the probe, and pointing
// the viewer's reader at a built file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"

// vrn-pkg with these arguments.
RunResult runPkg(const std::vector<std::string>& args);

std::string pkgPath(void);
std::string probePath(void);

// vrn-pkg doc --viewer PROBE --out OUT [args] SOURCE (the probe, not the real viewer); fails
// the test on a non-zero status.
std::string buildProbeDocument(const TempDir& dir, const std::string& source, const std::vector<std::string>& args,
                               bool raw = false);
// Points the reader's record and gSealRecord.documentOffset at a built document, reads the
// header and sets textStart as the start-up does. Returns readDocumentHeader's result.
int openDocument(const std::string& path, int16_t screenRows = 25);

// "name: value" lines of vrn-pkg dump, as a multimap-like list.
std::vector<std::pair<std::string, std::string>> parseDump(const std::string& out);
std::string dumpValue(const std::vector<std::pair<std::string, std::string>>& d, const std::string& name);
