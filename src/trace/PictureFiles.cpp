// The picture files of the schedulers: points collected in memory and
// written in whole lines, the number formatting of a point, and the
// registry that writes what is left when the process exits.
#include "PictureFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// A picture file's lines are collected up to about this many bytes before
// they are written (some five thousand points).
constexpr std::size_t kPictureBufferBytes = 64 * 1024;
// Room for one line: twenty digits, a blank, at most twelve characters of
// the float ("-1.17549e-38") and the line break.
constexpr std::size_t kPointBytes = 64;

// Powers of ten 1e-45 to 1e50, each the double nearest to it.
constexpr int kPow10Low = -45;
constexpr int kPow10High = 50;
constexpr double kPow10[kPow10High - kPow10Low + 1] = {
    1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36,
    1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26,
    1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16,
    1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6,
    1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4,
    1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24,
    1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34,
    1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44,
    1e45, 1e46, 1e47, 1e48, 1e49, 1e50,
};

double Pow10(int e)
{
    return kPow10[e - kPow10Low];
}

// The general conversion, digit for digit what the stream writes.
char* ExactFloat(char* p, char* end, float y)
{
    return std::to_chars(p, end, static_cast<double>(y), std::chars_format::general, 6).ptr;
}

// Writes six significant digits m (100000 <= m <= 1000000, the last one a
// value rounded up into the next decade) with decimal exponent e in the
// form "%.6g" chooses.
char* PutDigits(char* p, unsigned long m, int e)
{
    if (m == 1000000) {
        m = 100000;
        ++e;
    }
    char d[6];
    for (int k = 5; k >= 0; --k) {
        d[k] = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    int last = 5;  // the last digit that is not a trailing zero
    while (d[last] == '0') --last;

    if (e >= -4 && e < 6) {
        if (e >= 0) {
            for (int k = 0; k <= e; ++k) *p++ = d[k];
            if (last > e) {
                *p++ = '.';
                for (int k = e + 1; k <= last; ++k) *p++ = d[k];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int k = e + 1; k < 0; ++k) *p++ = '0';
            for (int k = 0; k <= last; ++k) *p++ = d[k];
        }
        return p;
    }
    *p++ = d[0];
    if (last > 0) {
        *p++ = '.';
        for (int k = 1; k <= last; ++k) *p++ = d[k];
    }
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    const int x = e < 0 ? -e : e;  // at most 45: two digits
    *p++ = static_cast<char>('0' + x / 10);
    *p++ = static_cast<char>('0' + x % 10);
    return p;
}

// A float y whose magnitude is the whole number n (below 10^19): rounded
// to six digits in integer arithmetic, ties to even as the stream does.
char* FormatWhole(char* p, char* end, float y, std::uint64_t n)
{
    if (std::signbit(y)) *p++ = '-';
    if (n < 1000000) return std::to_chars(p, end, n).ptr;
    int e = 6;
    std::uint64_t unit = 10;  // 10^(e - 5)
    while (e < 18 && n >= unit * 1000000) {
        unit *= 10;
        ++e;
    }
    std::uint64_t m = n / unit;
    const std::uint64_t rest = n % unit;
    if (rest * 2 > unit || (rest * 2 == unit && (m & 1))) ++m;
    return PutDigits(p, static_cast<unsigned long>(m), e);
}

// A float as the stream's default output writes it: "%.6g" of the value
// widened to double (six significant digits; fixed form for decimal
// exponents -4 to 5, else exponent form with at least two exponent digits;
// no trailing zeros, no point without a fraction). Scaling into six digits
// takes one multiplication in double precision, exact to far better than a
// millionth of the last digit; the few values whose sixth digit this cannot
// decide (ties and near-ties of the rounding) are left to to_chars, which
// rounds exactly like the stream, and so are infinities and not-a-number.
char* FormatFloat(char* p, char* end, float y)
{
    const double a = std::fabs(static_cast<double>(y));
    if (!std::isfinite(a)) return ExactFloat(p, end, y);
    if (a == 0.0) {
        if (std::signbit(y)) *p++ = '-';
        *p++ = '0';
        return p;
    }
    if (a < 1e19 && a == std::floor(a)) return FormatWhole(p, end, y, static_cast<std::uint64_t>(a));
    // Decimal exponent e with 10^e <= a < 10^(e+1), from the binary one
    // (a = f * 2^b with 1 <= f < 2; 78913 / 2^18 is just below log10(2)).
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int b = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    int e = (b * 78913) >> 18;
    if (a >= Pow10(e + 1)) ++e;
    const double v = a * Pow10(5 - e);  // 100000 <= v < 1000000, nearly exact
    const double whole = std::floor(v);
    const double frac = v - whole;
    if (std::fabs(frac - 0.5) < 1e-8) return ExactFloat(p, end, y);
    const unsigned long m = static_cast<unsigned long>(whole) + (frac > 0.5 ? 1 : 0);
    if (m < 100000 || m > 1000000) return ExactFloat(p, end, y);
    if (std::signbit(y)) *p++ = '-';
    return PutDigits(p, m, e);
}

// The schedulers that have picture files open. Never destroyed: the exit
// handler below may run after the destructors of other statics.
std::vector<SA_Scheduler*>& Registry()
{
    static std::vector<SA_Scheduler*>* const list = new std::vector<SA_Scheduler*>();
    return *list;
}

}  // namespace

// Hands the collected lines to the file in one write and empties the
// buffer. The stream is unbuffered (see OpenPictureFile), so the file only
// ever receives whole lines: whatever ends the process, it never ends in
// the middle of one. On a stream that could not be opened (or failed) the
// lines are lost silently.
void WriteLines(std::ofstream& file, std::vector<char>& text, std::size_t& used)
{
    if (used == 0) return;
    if (file.is_open()) {
        file.write(text.data(), static_cast<std::streamsize>(used));
        file.flush();
    }
    used = 0;
}

// One point of a picture file: the integer in decimal, a blank, the float
// as the stream's default output gives it and a line break. Out of line:
// the files are written only when a picture directory is configured, while
// the bookkeeping around the calls runs once per annealing step and should
// stay small enough to inline.
[[gnu::noinline]] void AppendPoint(std::ofstream& file, std::vector<char>& text, std::size_t& used,
                                   unsigned long x, float y)
{
    char* const line = text.data() + used;
    char* const end = line + kPointBytes;
    char* p = std::to_chars(line, end, x).ptr;
    *p++ = ' ';
    p = FormatFloat(p, end, y);
    *p++ = '\n';
    used += static_cast<std::size_t>(p - line);
    if (used >= kPictureBufferBytes) WriteLines(file, text, used);
}

// Creates (or truncates) a picture file; true when it is open.
bool OpenPictureFile(std::ofstream& file, std::vector<char>& text, std::size_t& used,
                     const std::string& name)
{
    file.clear();
    // No buffer of the stream's own: every WriteLines becomes one write
    // of whole lines, never a part of a line left behind in a full buffer.
    file.rdbuf()->pubsetbuf(nullptr, 0);
    file.open(name.c_str(), std::ios::out | std::ios::trunc);
    // Room for a full buffer and one more line.
    text.assign(kPictureBufferBytes + kPointBytes, '\0');
    used = 0;
    return file.is_open();
}

void AddToSchedulersWithPictures(SA_Scheduler* s)
{
    std::vector<SA_Scheduler*>& list = Registry();
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
}

void RemoveFromSchedulersWithPictures(SA_Scheduler* s)
{
    std::vector<SA_Scheduler*>& list = Registry();
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
}


const std::vector<SA_Scheduler*>& SchedulersWithPictures()
{
    return Registry();
}
