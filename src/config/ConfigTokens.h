// Token reading shared by all configuration readers (start-up object,
// solvers, schedulers). Internal to the library.
#ifndef QUENCHEL_CONFIGTOKENS_H
#define QUENCHEL_CONFIGTOKENS_H

#include <istream>
#include <string>

// Reads the next white-space separated token into tok; "#" begins a comment
// that runs to the end of its line (it also ends a token written against
// it). Returns false at the end of the input, and also for a token longer
// than BUFLEN - 1 characters:
// such a token is reported on standard output in the name of `reader`, the
// stream is put into the failed state and the reader treats it like the end
// of its input, so the section that held it (and every enclosing one) fails.
bool ReadConfigToken(std::istream& in, std::string& tok, const char* reader);

// Lenient conversions: the longest leading numeric part of the token counts,
// a token without one gives 0. The section readers read their values
// strictly (config/KeywordTable.h); these serve a value that has passed that
// check.
double ConfigTokenToDouble(const std::string& tok);
// ConfigTokenToDouble as a float; magnitudes beyond the float range give
// infinity.
float ConfigTokenToFloat(const std::string& tok);

// What a keyword's handler tells the section reader (see config/KeywordTable.h).
enum class SectionStep {
    Next,  // go on with the next keyword
    Fail   // the section fails (the handler has printed why, or the input ended)
};

#endif
