// Shared constants, enumerations and process-wide settings of the library.
#ifndef QUENCHEL_CONSTANTS_H
#define QUENCHEL_CONSTANTS_H

// Tolerance of cost comparisons in the self-tests.
constexpr double EPSILON = 0.0001;
constexpr double LOWER_ACCEPTANCE_RATIO = 0.02;
constexpr unsigned long UPPER_LOOP_BOUND = 100;
// The "infinite" energy a minimising run starts from. The C library already
// owns the name INFINITY (a macro for the IEEE infinity), so the library's
// value carries a prefix.
constexpr double SA_INFINITY = 1e38;
// Size of the token buffer of the configuration readers: a token holds at
// most BUFLEN - 1 characters.
constexpr int BUFLEN = 256;
constexpr int CFROZEN = 5;
constexpr int MAXGROUPS = 10;

// How a winner is chosen among processes, or a state is spread.
enum EXCHANGE_MODE { RANDOM = 0, FIRST = 1, BEST = 2, BOLTZMANN = 3, MESSAGE = 4, NO = 4 };
// What a cluster receives from the winner.
enum COMM_MODE { SOLUTION = 0, MOVE = 1 };
enum SYNC_MODE { NOSYNC = 0, SYNC = 1, GROUP = 1, ASYNC = 2 };
enum ROLE { SLAVE = 0, MASTER = 1, CHIEF = 2 };

// Optimisation direction.
struct Opt {
    static const int MIN = 0;
    static const int MAX = 1;
};

// Direction of the whole process: Opt::MIN unless the scheduler section says
// "OptType MAX". Every cost comparison of the library consults it.
extern int OptType;

// Rank of this process in the world communicator; -1 until a parallel solver
// has set it.
extern int myrank;

// Absolute value: the sign of a negative value is flipped, everything else
// (zero, positive values, NaN) is returned unchanged.
inline float FABS(float x) { return x < 0.0f ? -x : x; }

#endif
