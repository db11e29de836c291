// Reading symmetric travelling-salesman instances in the TSPLIB format and
// the distance functions that format defines.
//
// A file is a header of "KEY : VALUE" lines (with or without a blank
// before the colon), then the data sections, optionally ended by "EOF".
// Understood: TYPE TSP; DIMENSION; EDGE_WEIGHT_TYPE EUC_2D, CEIL_2D, ATT,
// GEO (cities in NODE_COORD_SECTION) or EXPLICIT (the matrix in
// EDGE_WEIGHT_SECTION, in any of the formats of EDGE_WEIGHT_FORMAT below);
// NAME, COMMENT, NODE_COORD_TYPE TWOD_COORDS, DISPLAY_DATA_TYPE and a
// DISPLAY_DATA_SECTION are read and not used. Anything else is refused with
// a message that names it.
#ifndef QUENCHEL_SA_TSPLIB_H
#define QUENCHEL_SA_TSPLIB_H

#include <iosfwd>
#include <string>
#include <vector>

namespace tsplib {

// How the distance of two cities is computed.
enum class Metric {
    Euc2d,     // Euclidean distance rounded to the nearest integer
    Ceil2d,    // Euclidean distance rounded up
    Att,       // pseudo-Euclidean distance of the ATT instances
    Geo,       // great-circle distance on a sphere, coordinates DDD.MM
    Explicit,  // given as a matrix
};

// The name of a metric as EDGE_WEIGHT_TYPE spells it.
const char* MetricName(Metric metric);

// The distances of TSPLIB, for cities at (xa, ya) and (xb, yb), in 64 bits:
// cities that lie farther apart than kMaxDistance are refused by the reader.
// For GEO the coordinates are latitude and longitude in degrees and minutes
// (DDD.MM); its distances are bounded by the size of the earth.
long long Euc2dDistance(double xa, double ya, double xb, double yb);
long long Ceil2dDistance(double xa, double ya, double xb, double yb);
long long AttDistance(double xa, double ya, double xb, double yb);
long long GeoDistance(double xa, double ya, double xb, double yb);
// Latitude or longitude in radians of a GEO coordinate DDD.MM.
double GeoRadians(double coordinate);
// GeoDistance on coordinates already converted by GeoRadians.
long long GeoDistanceRadians(double lata, double lona, double latb, double lonb);

// The largest distance of the coordinate types (2^62): a tour of a million
// such edges still has a length of the double range, and the rounding of a
// distance to a 64-bit integer never overflows.
constexpr double kMaxDistance = 4611686018427387904.0;

// An instance as read: n cities with coordinates (for the coordinate
// metrics) or the full symmetric n x n matrix, row by row (EXPLICIT).
struct Instance {
    std::string name;
    Metric metric = Metric::Euc2d;
    int n = 0;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<int> matrix;
};

// Bounds of what is read: a tour needs four cities; an explicit matrix is
// held in full, so its size is bounded more tightly; its weights are whole
// numbers from 0 to kMaxWeight (a tour of negative length means nothing).
constexpr int kMinCities = 4;
constexpr int kMaxCities = 1000000;
constexpr int kMaxExplicitCities = 10000;
constexpr long kMaxWeight = 1000000000L;

// True when the text begins like a TSPLIB file: its first word is a
// keyword of the format (an upper-case word, possibly with its colon).
bool LooksLikeTsplib(const std::string& first_word);

// Reads a TSPLIB file from in. On success fills `instance` and returns
// true; otherwise writes one line naming what was wrong (with its line
// number) to err and returns false.
bool Read(std::istream& in, Instance& instance, std::ostream& err);

}  // namespace tsplib

#endif
