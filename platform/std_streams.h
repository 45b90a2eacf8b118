// Standard descriptors 0-2 made sure before a program opens anything: a closed one
// would be handed to the next file or pipe the program opens, which would then read
// its own pipe as keys or write its messages into a file.
#pragma once

enum StdStreamsKeys : int {
  // A closed standard input reads as end of input (/dev/null).
  STREAMS_KEYS_AS_GIVEN = 0,
  // A closed standard input takes the terminal of standard output, for a program whose
  // keys only make sense from the screen it draws (the viewer).
  STREAMS_KEYS_FROM_TERMINAL = 1,
};

// Opens /dev/null for every closed descriptor of 0-2 (or the terminal, see above).
// Call it first in main. 0, or -1 when a descriptor stays closed.
int ensureStandardStreams(StdStreamsKeys keys);
