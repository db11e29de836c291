// Token reading shared by all configuration readers (start-up object,
// solvers, schedulers). Internal to the library.
#ifndef QUENCHEL_CONFIGTOKENS_H
#define QUENCHEL_CONFIGTOKENS_H

#include <functional>
#include <istream>
#include <string>

// Reads the next white-space separated token into tok; "#" begins a comment
// that runs to the end of its line (it also ends a token written against
// it). Returns false at the
// end of the input, and also for a token longer than BUFLEN - 1 characters:
// such a token is reported on standard output in the name of `reader`, the
// stream is put into the failed state and the reader treats it like the end
// of its input, so the section that held it (and every enclosing one) fails.
bool ReadConfigToken(std::istream& in, std::string& tok, const char* reader);

// Lenient conversions: the longest leading numeric part of the token counts,
// a token without one gives 0. Integers outside the range of int are clamped.
int ConfigTokenToInt(const std::string& tok);
long ConfigTokenToLong(const std::string& tok);
double ConfigTokenToDouble(const std::string& tok);
// ConfigTokenToDouble as a float; magnitudes beyond the float range give
// infinity.
float ConfigTokenToFloat(const std::string& tok);

// What a section reader's keyword handler tells the section loop.
enum class SectionStep {
    Next,  // go on with the next keyword
    Fail   // the section fails (the handler has printed why, or the input ended)
};

// The shape every configuration section shares: an opening "{" (otherwise
// open_error is printed and the result is 0), then keywords until "}". Each
// keyword but "}" goes to on_keyword, which reads its own values and prints
// its own messages. The result is 1 when the section was closed by "}", 0
// when a handler failed or the input ended first (nothing printed then).
int ReadConfigSection(std::istream& in, const char* reader, const char* open_error,
                      const std::function<SectionStep(const std::string& keyword)>& on_keyword);

// The message of a value a reader refuses: "In <reader>: bad value <value>
// for <keyword> specified!" on standard output.
void ReportBadValue(const char* reader, const char* keyword, float value);

#endif
