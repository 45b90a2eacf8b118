/*
 * Fills a buffer from getrandom; a short count fails like an error.
 */
#include "platform/random_source.h"

#include <sys/random.h>

int systemRandom(void* out, size_t n) { return getrandom(out, n, 0) == ssize_t(n) ? 0 : -1; }
