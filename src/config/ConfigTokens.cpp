/*
 * Cuts a configuration stream into tokens by peeking one character ahead, and turns token text
 * into numbers; the stream's own state carries the end of input or a refusal from one call to the
 * next.
 */
#include "ConfigTokens.h"

#include <cctype>
#include <cfloat>
#include <limits>
#include <cstdlib>
#include <iostream>

#include "constants.h"

namespace {

// Skips white space and comments ("#" to the end of the line). Returns the
// first character of the next token, or EOF.
int SkipToToken(std::istream& in)
{
    for (;;) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof()) return c;
        if (c == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            in.get();
        } else {
            return c;
        }
    }
}

}  // namespace

bool ReadConfigToken(std::istream& in, std::string& tok, const char* reader)
{
    tok.clear();
    // A token that runs up to the end of the input is still returned; peeking past it sets eofbit,
    // so the next call stops here.
    if (!in.good() || SkipToToken(in) == std::char_traits<char>::eof()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    // A token ends at white space or where a comment begins.
    for (int c = in.peek(); c != std::char_traits<char>::eof() && c != '#' &&
                            !std::isspace(static_cast<unsigned char>(c));
         c = in.peek())
        tok += static_cast<char>(in.get());
    if (tok.size() > static_cast<std::string::size_type>(BUFLEN - 1)) {
        std::cout << "In " << reader << ": token of " << tok.size() << " characters refused (at most "
                  << (BUFLEN - 1) << " allowed): \"" << tok.substr(0, 40) << "...\"!\n";
        // The failbit makes the good() test refuse every later read, so enclosing sections stop
        // too.
        tok.clear();
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

double ConfigTokenToDouble(const std::string& tok)
{
    return std::strtod(tok.c_str(), nullptr);
}

float ConfigTokenToFloat(const std::string& tok)
{
    const double v = ConfigTokenToDouble(tok);
    // Compared as double first, because casting an out-of-range double to float is undefined:
    // "1e39" gives infinity here. NaN fails both tests and passes through the cast.
    if (v > static_cast<double>(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}
