/*
 * Reads white-space separated configuration tokens from a stream and converts them leniently to
 * numbers, where a leading numeric part counts and a token without one gives 0.
 */
#include "ConfigTokens.h"

#include <climits>
#include <cstdlib>
#include <iostream>

#include "constants.h"

bool ReadConfigToken(std::istream& in, std::string& tok)
{
    if (!(in >> tok)) {
        tok.clear();
        return false;
    }
    if (tok.size() > static_cast<std::string::size_type>(BUFLEN - 1)) {
        std::cout << "Token of " << tok.size() << " characters in config file (at most "
                  << (BUFLEN - 1) << " allowed): \"" << tok.substr(0, 40) << "...\"!\n";
        tok.clear();
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

int ConfigTokenToInt(const std::string& tok)
{
    long v = std::strtol(tok.c_str(), nullptr, 10);
    // Where long is wider than int the cast alone would lose the value: 3000000000 becomes INT_MAX
    // here.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double ConfigTokenToDouble(const std::string& tok)
{
    return std::strtod(tok.c_str(), nullptr);
}
