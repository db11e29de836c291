/*
 * Computes the whole-number distances of the TSPLIB format and parses its files into an Instance.
 * Read gives a scratch Instance to a Reader, whose Run splits header lines into key and value and
 * passes them to Keyword. A section keyword makes Keyword consume the section's data from the same
 * Words object, so the header loop resumes just behind it. Sections depend on earlier lines:
 * DIMENSION must precede them, and a matrix format must precede the weights. Complete checks at
 * the end what may come in any order, and the first failure writes one message and ends the read.
 */
#include "SA_TSPLib.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

namespace tsplib {

// ---------------------------------------------------------------------------
// Distances, as the format defines them

namespace {

// Rounding to the nearest integer, as the format's nint: halves go up.
long long Nint(double v)
{
    // The cast truncates toward zero, so this rounds correctly only for v >= 0, which holds for
    // the square roots passed in: 2.5 becomes 3.0 and gives 3, 2.4 becomes 2.9 and gives 2.
    return static_cast<long long>(v + 0.5);
}

}  // namespace

// Keyword compares the file's EDGE_WEIGHT_TYPE with these texts, so changing one changes which
// files are accepted as well as the messages.
const char* MetricName(Metric metric)
{
    switch (metric) {
    case Metric::Euc2d: return "EUC_2D";
    case Metric::Ceil2d: return "CEIL_2D";
    case Metric::Att: return "ATT";
    case Metric::Geo: return "GEO";
    case Metric::Explicit: return "EXPLICIT";
    }
    return "?";
}

long long Euc2dDistance(double xa, double ya, double xb, double yb)
{
    return Nint(std::sqrt((xa - xb) * (xa - xb) + (ya - yb) * (ya - yb)));
}

long long Ceil2dDistance(double xa, double ya, double xb, double yb)
{
    // Cities (0,0) and (1,1) are 1.414 apart: 2 here, but 1 by Euc2dDistance.
    return static_cast<long long>(
        std::ceil(std::sqrt((xa - xb) * (xa - xb) + (ya - yb) * (ya - yb))));
}

long long AttDistance(double xa, double ya, double xb, double yb)
{
    // The squared distance is divided by 10 before the root. For (0,0) and (10,0) r is 3.162,
    // which Nint makes 3; that is below r, so the result is 4. A result is thus never shorter than
    // r.
    const double r = std::sqrt(((xa - xb) * (xa - xb) + (ya - yb) * (ya - yb)) / 10.0);
    const long long t = Nint(r);
    return static_cast<double>(t) < r ? t + 1 : t;
}

double GeoRadians(double coordinate)
{
    // DDD.MM: the whole degrees (truncated toward zero, so that the minutes
    // keep the sign of the coordinate), then the minutes as hundredths.
    const double pi = 3.141592;
    const double degrees = std::trunc(coordinate);
    const double minutes = coordinate - degrees;
    // Hundredths become degrees by 100/60 = 5/3: 12.30 is 12 degrees 30 minutes, so 12 + 5 * 0.30
    // / 3 = 12.5 degrees. The shortened pi belongs to the format; a more exact one could move a
    // distance to another integer.
    return pi * (degrees + 5.0 * minutes / 3.0) / 180.0;
}

// Takes radians so that a caller filling a whole matrix converts each city once instead of once
// per pair.
long long GeoDistanceRadians(double lata, double lona, double latb, double lonb)
{
    const double radius = 6378.388;
    const double q1 = std::cos(lona - lonb);
    const double q2 = std::cos(lata - latb);
    const double q3 = std::cos(lata + latb);
    // The cosine of the angle between the two places; rounding may take it
    // a little beyond [-1, 1], where acos has no value.
    const double c = std::max(-1.0, std::min(1.0, 0.5 * ((1.0 + q1) * q2 - (1.0 - q1) * q3)));
    // Adding 1 before the truncation makes even two places with equal coordinates 1 apart (c = 1,
    // acos = 0). A caller that needs 0 from a city to itself must handle that case, as
    // SA_TSPProblem does.
    return static_cast<long long>(radius * std::acos(c) + 1.0);
}

long long GeoDistance(double xa, double ya, double xb, double yb)
{
    return GeoDistanceRadians(GeoRadians(xa), GeoRadians(ya), GeoRadians(xb), GeoRadians(yb));
}

// ---------------------------------------------------------------------------
// Reading

namespace {

std::string Trim(const std::string& s)
{
    // The carriage return counts as blank, so lines ending in CR LF give the same keys and values
    // as lines ending in LF.
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool IsKeywordWord(const std::string& w)
{
    if (w.empty()) return false;
    for (char c : w)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':')) return false;
    return w[0] >= 'A' && w[0] <= 'Z';
}

// The words of the data sections, which may run over line ends, with the
// number of the line each comes from.
class Words {
public:
    explicit Words(std::istream& in) : in_(in) {}

    // The next header line, trimmed; false at the end of the input. The
    // rest of a line that a section left unread must be blank.
    bool NextLine(std::string& line)
    {
        std::string raw;
        if (!std::getline(in_, raw)) return false;
        ++line_number_;
        line = Trim(raw);
        // The header line itself is not put into rest_, so a following Next starts on the line
        // after it.
        rest_.clear();
        rest_.str("");
        return true;
    }

    bool Next(std::string& word)
    {
        // The loop also passes over blank lines, so an entry may be spread over several lines.
        // False means that the input has ended.
        while (!(rest_ >> word)) {
            std::string raw;
            if (!std::getline(in_, raw)) return false;
            ++line_number_;
            // The failed extraction left the end and fail flags set, and str() does not reset
            // them. Without clear() every later extraction would fail and the loop would run
            // through the whole input.
            rest_.clear();
            rest_.str(raw);
        }
        return true;
    }

    // True when the line the last word came from holds nothing more.
    bool LineDone()
    {
        // A word found here is consumed and lost, so this suits only callers that treat a further
        // word as an error.
        std::string more;
        return !(rest_ >> more);
    }

    long line() const { return line_number_; }

private:
    std::istream& in_;
    std::istringstream rest_;
    long line_number_ = 0;
};

// The whole word must be a number: "12x" stops before the end and is refused. strtod accepts "inf"
// and "nan", hence the isfinite test. errno is cleared first because a successful call leaves an
// old ERANGE in place. value is overwritten even on failure.
bool ParseDouble(const std::string& word, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

// Bounds lo and hi are inclusive. "12.5" and "1e3" are refused because strtol stops at the point
// or the letter.
bool ParseInt(const std::string& word, long lo, long hi, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(word.c_str(), &end, 10);
    return end != word.c_str() && *end == '\0' && errno != ERANGE && value >= lo && value <= hi;
}

// The explicit matrix formats of a symmetric instance, as the order in
// which the entries (i, j) of the upper or the lower triangle are listed.
// A format by columns lists the same entries as the opposite one by rows.
enum class Layout { Full, UpperRow, LowerRow, UpperDiagRow, LowerDiagRow };

bool LayoutOf(const std::string& format, Layout& layout)
{
    struct Entry {
        const char* name;
        Layout layout;
    };
    // For three cities UPPER_COL lists (0,1), (0,2), (1,2). With the indices swapped these are
    // (1,0), (2,0), (2,1), the order of LOWER_ROW, and in a symmetric matrix both name the same
    // distances.
    static const Entry kFormats[] = {
        {"FULL_MATRIX", Layout::Full},         {"UPPER_ROW", Layout::UpperRow},
        {"LOWER_ROW", Layout::LowerRow},       {"UPPER_DIAG_ROW", Layout::UpperDiagRow},
        {"LOWER_DIAG_ROW", Layout::LowerDiagRow}, {"UPPER_COL", Layout::LowerRow},
        {"LOWER_COL", Layout::UpperRow},       {"UPPER_DIAG_COL", Layout::LowerDiagRow},
        {"LOWER_DIAG_COL", Layout::UpperDiagRow},
    };
    for (const Entry& e : kFormats)
        if (format == e.name) {
            layout = e.layout;
            return true;
        }
    return false;
}

// Serves one pass over one input. The flags record what has arrived, so that sections can check
// their preconditions and Complete can check that nothing required is absent.
class Reader {
public:
    Reader(std::istream& in, Instance& instance, std::ostream& err)
        : words_(in), inst_(instance), err_(err)
    {
    }

    bool Run()
    {
        std::string line;
        while (words_.NextLine(line)) {
            if (line.empty()) continue;
            if (line == "EOF") break;
            std::string key, value;
            // Only the first colon separates, so "COMMENT : a:b" keeps the value "a:b". Trimming
            // the key makes "NAME:" and "NAME :" equal.
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                key = Trim(line.substr(0, colon));
                value = Trim(line.substr(colon + 1));
            } else {
                // Without a colon the first blank separates, as in "DIMENSION 52"; a section
                // keyword alone on its line gets an empty value.
                const size_t blank = line.find_first_of(" \t");
                key = line.substr(0, blank);
                value = blank == std::string::npos ? "" : Trim(line.substr(blank));
            }
            if (!Keyword(key, value)) return false;
        }
        return Complete();
    }

private:
    // Always returns false, so callers can report and leave in one statement. The number given is
    // that of the last line read, which for errors found by Complete is where reading stopped.
    bool Fail(const std::string& what)
    {
        err_ << "TSPLIB file, line " << words_.line() << ": " << what << "!\n";
        return false;
    }

    bool Keyword(const std::string& key, const std::string& value)
    {
        if (key == "NAME") {
            inst_.name = value;
        } else if (key == "COMMENT" || key == "DISPLAY_DATA_TYPE") {
            // Not needed for the tour.
        } else if (key == "TYPE") {
            if (value != "TSP")
                return Fail("TYPE " + value + " is not supported (only TSP, a symmetric tour)");
        } else if (key == "DIMENSION") {
            long n = 0;
            // A second DIMENSION is refused because the sections size their arrays by n; changing
            // it afterwards would leave them inconsistent.
            if (dimension_ || !ParseInt(value, kMinCities, kMaxCities, n))
                return Fail("DIMENSION must be given once, as a whole number of cities from " +
                            std::to_string(kMinCities) + " to " + std::to_string(kMaxCities));
            inst_.n = static_cast<int>(n);
            dimension_ = true;
        } else if (key == "EDGE_WEIGHT_TYPE") {
            static const Metric kMetrics[] = {Metric::Euc2d, Metric::Ceil2d, Metric::Att,
                                              Metric::Geo, Metric::Explicit};
            bool known = false;
            for (Metric m : kMetrics)
                if (value == MetricName(m)) {
                    inst_.metric = m;
                    known = true;
                }
            if (!known)
                return Fail("EDGE_WEIGHT_TYPE " + value +
                            " is not supported (EUC_2D, CEIL_2D, ATT, GEO or EXPLICIT)");
            weight_type_ = true;
        } else if (key == "EDGE_WEIGHT_FORMAT") {
            if (value == "FUNCTION") {
                // FUNCTION means that there is no matrix layout, so a later EDGE_WEIGHT_SECTION is
                // refused.
                format_ = false;
            } else if (LayoutOf(value, layout_)) {
                format_ = true;
            } else {
                return Fail("EDGE_WEIGHT_FORMAT " + value + " is not supported");
            }
        } else if (key == "NODE_COORD_TYPE") {
            if (value != "TWOD_COORDS" && value != "NO_COORDS")
                return Fail("NODE_COORD_TYPE " + value + " is not supported (only TWOD_COORDS)");
        } else if (key == "NODE_COORD_SECTION") {
            return Coordinates();
        } else if (key == "EDGE_WEIGHT_SECTION") {
            return Weights();
        } else if (key == "DISPLAY_DATA_SECTION") {
            return DisplayData();
        } else {
            return Fail("unknown or unsupported keyword \"" + key + "\"");
        }
        return true;
    }

    bool NeedDimension(const char* section)
    {
        if (dimension_) return true;
        return Fail(std::string(section) + " before DIMENSION");
    }

    // n entries "index x y", every index from 1 to n once.
    bool ReadPoints(const char* section, std::vector<double>* xs, std::vector<double>* ys)
    {
        const int n = inst_.n;
        // Cities may come in any order. Since n entries are read and no number is accepted twice,
        // reaching the end proves that every city has its coordinates.
        std::vector<char> seen(static_cast<size_t>(n), 0);
        if (xs) xs->assign(static_cast<size_t>(n), 0.0);
        if (ys) ys->assign(static_cast<size_t>(n), 0.0);
        for (int k = 0; k < n; k++) {
            std::string w[3];
            for (std::string& word : w)
                if (!words_.Next(word))
                    return Fail(std::string(section) + " ends after " + std::to_string(k) + " of " +
                                std::to_string(n) + " cities");
            long index = 0;
            double px = 0.0, py = 0.0;
            // The range test must come first, as it keeps index - 1 inside seen.
            if (!ParseInt(w[0], 1, n, index) || seen[index - 1])
                return Fail(std::string(section) + ": city number \"" + w[0] +
                            "\" is not a new number from 1 to " + std::to_string(n));
            if (!ParseDouble(w[1], px) || !ParseDouble(w[2], py))
                return Fail(std::string(section) + ": coordinates of city " + w[0] +
                            " are not finite numbers");
            // Without this test a third coordinate would be taken for the number of the next city.
            if (!words_.LineDone())
                return Fail(std::string(section) + ": more than three numbers for city " + w[0]);
            seen[index - 1] = 1;
            if (xs) (*xs)[index - 1] = px;
            if (ys) (*ys)[index - 1] = py;
        }
        return true;
    }

    bool Coordinates()
    {
        if (!NeedDimension("NODE_COORD_SECTION")) return false;
        if (coordinates_) return Fail("a second NODE_COORD_SECTION");
        coordinates_ = true;
        return ReadPoints("NODE_COORD_SECTION", &inst_.x, &inst_.y);
    }

    bool DisplayData()
    {
        if (!NeedDimension("DISPLAY_DATA_SECTION")) return false;
        // The points are checked but not stored; they must still be consumed, or Run would take
        // them for header lines.
        return ReadPoints("DISPLAY_DATA_SECTION", nullptr, nullptr);
    }

    bool Weights()
    {
        if (!NeedDimension("EDGE_WEIGHT_SECTION")) return false;
        if (weights_) return Fail("a second EDGE_WEIGHT_SECTION");
        if (!format_) return Fail("EDGE_WEIGHT_SECTION without an EDGE_WEIGHT_FORMAT of a matrix");
        const int n = inst_.n;
        // Tested before the allocation: DIMENSION allows 1000000 cities, whose matrix would have
        // 10^12 cells.
        if (n > kMaxExplicitCities)
            return Fail("an explicit matrix of more than " + std::to_string(kMaxExplicitCities) +
                        " cities");
        weights_ = true;
        std::vector<int>& m = inst_.matrix;
        m.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
        const size_t un = static_cast<size_t>(n);
        auto read = [&](int i, int j) {
            std::string word;
            long w = 0;
            if (!words_.Next(word)) return Fail("EDGE_WEIGHT_SECTION ends early");
            if (!ParseInt(word, 0, kMaxWeight, w))
                return Fail("EDGE_WEIGHT_SECTION: \"" + word + "\" is not a whole number from 0 to " +
                            std::to_string(kMaxWeight));
            m[i * un + j] = static_cast<int>(w);
            return true;
        };
        // With four cities UpperRow reads 3, 2, 1 and 0 entries from the rows, 6 in all, while
        // LowerDiagRow reads 1, 2, 3 and 4, 10 in all.
        for (int i = 0; i < n; i++) {
            int from = 0, to = n;  // the columns j of row i, [from, to)
            switch (layout_) {
            case Layout::Full: break;
            case Layout::UpperRow: from = i + 1; break;
            case Layout::UpperDiagRow: from = i; break;
            case Layout::LowerRow: to = i; break;
            case Layout::LowerDiagRow: to = i + 1; break;
            }
            for (int j = from; j < to; j++)
                if (!read(i, j)) return false;
        }
        // Runs after all entries are in, since each pair needs both its cells. The diagonal is set
        // to 0 whatever the file gave. A full matrix must agree with its mirror image; a triangle
        // is copied onto the other half.
        for (int i = 0; i < n; i++) {
            m[i * un + i] = 0;
            for (int j = 0; j < i; j++) {
                int& lower = m[i * un + j];
                int& upper = m[j * un + i];
                if (layout_ == Layout::Full) {
                    if (lower != upper)
                        return Fail("EDGE_WEIGHT_SECTION: the matrix is not symmetric (cities " +
                                    std::to_string(j + 1) + " and " + std::to_string(i + 1) + ")");
                } else if (layout_ == Layout::UpperRow || layout_ == Layout::UpperDiagRow) {
                    lower = upper;
                } else {
                    upper = lower;
                }
            }
        }
        return true;
    }

    // These checks wait until the end because EDGE_WEIGHT_TYPE may follow the section it needs.
    // Spread is reached only with coordinates present, so its minima and maxima exist. GEO is
    // exempt, as its distances are bounded by the radius.
    bool Complete()
    {
        if (!dimension_) return Fail("no DIMENSION");
        if (!weight_type_) return Fail("no EDGE_WEIGHT_TYPE");
        if (inst_.metric == Metric::Explicit) {
            if (!weights_) return Fail("EDGE_WEIGHT_TYPE EXPLICIT without an EDGE_WEIGHT_SECTION");
        } else if (!coordinates_) {
            return Fail(std::string("EDGE_WEIGHT_TYPE ") + MetricName(inst_.metric) +
                        " without a NODE_COORD_SECTION");
        } else if (inst_.metric != Metric::Geo && Spread() > kMaxDistance) {
            return Fail("NODE_COORD_SECTION: the cities lie too far apart: their distances do "
                        "not fit in 64 bits");
        }
        return true;
    }

    // The diagonal of the box that holds every city: no two are farther
    // apart (infinite when the coordinates' differences overflow).
    double Spread() const
    {
        // One pass over the cities instead of over all pairs, at the price of an upper bound: for
        // (0,0), (3,2), (0,4) and (1,1) the box gives 5, though the farthest pair is 4 apart.
        const auto [xlo, xhi] = std::minmax_element(inst_.x.begin(), inst_.x.end());
        const auto [ylo, yhi] = std::minmax_element(inst_.y.begin(), inst_.y.end());
        return std::hypot(*xhi - *xlo, *yhi - *ylo);
    }

    Words words_;
    Instance& inst_;
    std::ostream& err_;
    bool dimension_ = false;
    bool weight_type_ = false;
    bool format_ = false;
    // Meaningful only while format_ is true; Weights refuses to run otherwise.
    Layout layout_ = Layout::Full;
    bool coordinates_ = false;
    bool weights_ = false;
};

}  // namespace

bool LooksLikeTsplib(const std::string& first_word)
{
    return IsKeywordWord(first_word);
}

bool Read(std::istream& in, Instance& instance, std::ostream& err)
{
    // Reading into a local instance leaves the caller's untouched on failure, and the move hands
    // over a large matrix without copying it.
    Instance read;
    Reader reader(in, read, err);
    if (!reader.Run()) return false;
    instance = std::move(read);
    return true;
}

}  // namespace tsplib
