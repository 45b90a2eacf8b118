// The data pass shared by encryption and decryption: the data area in blocks of
// 60000 bytes, each read, transformed in place and written, with the progress shown
// after every full block.
#pragma once
#include <cstdint>

#include "archive/cipher.h"

enum DataDirection : int { DATA_ENCRYPT = 0, DATA_DECRYPT = 1 };

enum DataPassResult : int {
  DATA_PASS_OK = 0,
  DATA_PASS_READ_FAILED = -1,    // errno tells why
  DATA_PASS_WRITE_FAILED = -2,   // errno tells why (a full disk: ENOSPC, EFBIG)
  DATA_PASS_INPUT_CHANGED = -3,  // the input ended before the bytes it held at the start
};

struct ProgressSpot {
  int x, y;   // where "0 %" was printed
  int shown;  // the figure there now: 0, then the data pass's last
};

// "100 %" at the spot once the command is done, unless the pass showed it already.
void showProgressDone(ProgressSpot* spot);

// The percentage shown once `position` bytes of the input have been read.
int progressPercent(int32_t dataLength, int64_t position);

// Reads from the input's current position (the decryptor has set it to 44), writes
// exactly dataLength bytes. inputHolds is what the input held from there when it was
// measured (-1: dataLength bytes encrypting, unknown decrypting). Past that, decrypting an archive cut short, the
// missing bytes read as zeros; an end before it means the input shrank while it was
// read. With progress null nothing is printed.
DataPassResult runDataPass(DataDirection direction, int input, int output, CipherState* state, int32_t dataLength,
                           ProgressSpot* progress, int64_t inputHolds = -1);
