// Convenience layer over the stream generator, plus timing and statistics helpers.
#ifndef QUENCHEL_PARRANDOM_H
#define QUENCHEL_PARRANDOM_H

// Randomize(new_seed); when new_seed <= 0, Randomize with a seed mixed from
// the wall clock's nanoseconds and the process id (1..2147483646).
void init_rand(int new_seed);
// The seed of the last init_rand: the value given, or the one taken from
// the clock. init_rand with it repeats the sequences.
long rand_seed_in_use();
// A resumed run goes on with the generator's saved streams
// (Put_Streams): the seed it reports is the one the run started from.
void resume_rand_seed(long seed);
// Advances the current stream once; its new state modulo limit.
int rand_int(int limit);
float rand_float();
double rand_double();
float rand16_float();
float rand8_float();

// Records the process's user CPU time; get_time() returns ticks since then / 60.
void init_time();
float get_time();
// Current local date and time in ctime layout without the newline: 24
// characters plus terminator; str_out must hold at least 25 characters.
void get_datime(char* str_out);

// In place: (sum, sum of squares) -> (mean, standard deviation).
void moments(int samples, float* sumx, float* sumy);
void Dmoments(int samples, double* sumx, double* sumy);

#endif
