// Small numeric and path helpers.
#ifndef QUENCHEL_UTIL_SALIB_H
#define QUENCHEL_UTIL_SALIB_H

// 1 when n is 0, 1 or a power of two, else 0.
unsigned int ist2pot(unsigned int n);
// floor(log2 n) for n >= 1; 0 for n = 0.
unsigned int log2(unsigned int n);
// 2^n for n >= 0; 0 for negative n.
int zwei_hoch(int n);
// Power-of-two approximation of sqrt(n) from below.
int wurzel(int n);
float maax(float a, float b);
// i mod m in 0..m-1 for positive m.
unsigned int mod(int i, int m);
// Position just after the last '/' of path; 0 when there is none or the only
// one is the leading character.
int filename_offset(const char* path);
// path without its directory part (path + filename_offset(path)).
const char* filename(const char* path);

#endif
