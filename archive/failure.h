// How a run of VRN fails: the commands and the driver's checks return a Failure
// record and never print its message or end the process themselves. The driver
// alone prints it, from the one table of messages (failure.cpp), and ends the run
// with its exit status. Only a note, after which the run goes on, is printed through
// the same table by the command, where it happens.
#pragma once

// Every way a run can stop, in the order a run meets them.
enum FailureKind : int {
  FAIL_NONE = 0,  // the run went through
  // The driver's own checks.
  FAIL_SELF_CHECK,        // the executable was altered
  FAIL_USAGE,             // not 2 or 3 arguments: the usage text
  FAIL_UNKNOWN_OPTION,    // name: the command, uppercased
  FAIL_SAME_NAMES,        // E: the archive would take the input's name
  FAIL_INPUT_NAME_EMPTY,  // name: E's input, whose name part is only blanks
  FAIL_NO_INFILE,         // name: the infile argument, uppercased
  // Before the password: the input of E, the archive of D and I.
  FAIL_FILE_EXISTS,       // name: the archive (E) or the restored file (D)
  FAIL_INPUT_OPEN,        // name, err
  FAIL_INPUT_NOT_FILE,    // name
  FAIL_INPUT_TOO_LARGE,   // name; number: the largest length an archive holds
  FAIL_ARCHIVE_OPEN,      // name, err
  FAIL_ARCHIVE_NOT_FILE,  // name
  FAIL_ARCHIVE_READ,      // name, err
  FAIL_NOT_ARCHIVE,       // name
  FAIL_HEADER_CORRUPTED,
  FAIL_LENGTH_NEGATIVE,  // number: the stored dataLength
  FAIL_DECLINED,         // a short archive the user chose not to restore: no message
  FAIL_NO_USABLE_NAME,
  // At the password prompts.
  FAIL_ABORTED,
  FAIL_NO_PASSWORD,
  FAIL_PASSWORDS_DIFFER,
  // Once the progress shows: the output file and the data pass.
  FAIL_CREATE,           // name: the output, err
  FAIL_READ,             // name: the input, err
  FAIL_WRITE,            // name: the output, err
  FAIL_INPUT_CHANGED,    // name: the input
  FAIL_OUTPUT_APPEARED,  // name: the output, whose name another file took meanwhile
  FAIL_WRONG_PASSWORD,
  FAIL_DATA_CORRUPTED,
  // Notes: printed where they happen, and the run goes on.
  NOTE_SURPLUS_KEPT,  // name: the archive, err
  NOTE_MODE_KEPT,     // name: the restored file; number: the mode it keeps
  NOTE_SIZE_DIFFERS,  // D: number: the archive's length; expected: 44 + dataLength
};

struct Failure {
  FailureKind kind;
  const char* name;  // what the message names; lives until the driver has printed it
  int err;           // errno, for the messages that say why
  // Lengths the message shows; 64 bits on both builds (a long has 32 on Windows), so an
  // archive past 2 GiB is shown as it is.
  long long number;
  long long expected;  // the length number should have been
};

inline Failure failure(FailureKind kind, const char* name = nullptr, int err = 0, long long number = 0,
                       long long expected = 0) {
  return Failure{kind, name, err, number, expected};
}
inline constexpr Failure kNoFailure = {FAIL_NONE, nullptr, 0, 0, 0};
inline bool failed(const Failure& f) { return f.kind != FAIL_NONE; }

// The message of f on the console (nothing for FAIL_NONE and FAIL_DECLINED); the
// run's exit status. The driver's, and a command's for its notes.
int printFailure(const Failure& f);
