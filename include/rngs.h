// Multi-stream Lehmer generator: 256 independent streams of
// x <- 48271 x mod (2^31 - 1), start states spaced by the jump multiplier 22925.
#ifndef QUENCHEL_RNGS_H
#define QUENCHEL_RNGS_H

// Advances the current stream; returns (new state - 1) / 2147483647, in [0, 1).
double Random();
// Derives the states of streams 1..255 from the state of stream 0.
void Plant_Seeds();
// Makes `stream` the current stream; an index outside 0..255 ends the program.
void Select_Stream(int stream);
// Seeds stream 0 with x (0 asks on standard input) and plants the others.
void Randomize(long x);
void Get_Seed(long* x);
// Sets the current stream's state when 0 < x < 2147483647, else does nothing.
void Put_Seed(long x);
// Select_Stream(0), then Randomize(123456789).
void initialize();

// The whole generator, for a run state: the states of all streams and the
// current stream. Streams_Count() states are written to (or read from)
// states. Put_Streams leaves the generator as it was and returns false
// unless every state lies in 1..2147483646 and stream is a valid index.
int Streams_Count();
void Get_Streams(long* states, int* stream);
bool Put_Streams(const long* states, int stream);

#endif
