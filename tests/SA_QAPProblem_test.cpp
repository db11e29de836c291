// The QAP example problem: reader, costs, the swap protocol and the
// solution forms.
#include "SA_QAPProblem.h"
#include "parrandom.h"
#include "rngs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <set>
#include <vector>

// Counts heap allocations while armed, to show that the annealing step
// never allocates.
namespace {
// The replaced operator new below serves the whole test program, the test framework included, so
// counting stays off except around the loop being measured. Atomic, as allocations may come from
// more than one thread.
std::atomic<bool> count_allocations{false};
// Set to zero before the flag goes up and compared after it goes down again, so the comparison's
// own strings stay out of the count.
std::atomic<long> allocations{0};
}  // namespace

// Out of line, so that the compiler does not pair the inlined free() with
// operator new at call sites.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    // Counted before the attempt, so a failed allocation is counted too. The default array form of
    // new forwards to this one, which brings arrays into the count as well.
    if (count_allocations)
        ++allocations;
    // malloc(0) may return null, which would be taken for exhausted memory below; a request for
    // zero bytes therefore asks for one.
    if (void* ptr = std::malloc(size ? size : 1))
        return ptr;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc and has to go back through free. The sized
// form must be replaced along with the plain one, since the compiler may call either.
__attribute__((noinline)) void operator delete(void* ptr) noexcept { std::free(ptr); }
__attribute__((noinline)) void operator delete(void* ptr, std::size_t) noexcept { std::free(ptr); }

namespace {

using Matrix = std::vector<std::vector<int>>;

// The test's own copy of a problem. PlainCost goes by n and InstanceText by a.size(), so n and the
// dimensions of both square matrices have to agree.
struct Instance {
    int n = 0;
    Matrix a, b;
};

// Writes the data file format the reader expects: the size, then the rows of a, then those of b.
// The size is taken from a alone, so b must have the same one. Constant(1, 7) and Constant(1, -3)
// give "1", "7 " and "-3 " on three lines.
std::string InstanceText(const Matrix& a, const Matrix& b)
{
    std::ostringstream out;
    out << a.size() << "\n";
    for (const Matrix* m : {&a, &b})
        for (const auto& row : *m) {
            for (int v : row)
                out << v << " ";
            out << "\n";
        }
    return out.str();
}

Matrix Constant(int n, int value)
{
    return Matrix(n, std::vector<int>(n, value));
}

// A plain reading of the data file, independent of the problem's reader.
Instance ReadInstance(const std::string& path)
{
    // If the size cannot be read, n is 0 and both matrices stay empty; the check at the end then
    // reports the path.
    Instance inst;
    std::ifstream in(path);
    in >> inst.n;
    inst.a = inst.b = Constant(inst.n, 0);
    for (Matrix* m : {&inst.a, &inst.b})
        for (auto& row : *m)
            for (int& v : row)
                in >> v;
    // One check after the loops is enough: once an extraction fails, the stream stays failed.
    // Reaching the end of the file right after the last number sets only the end flag and still
    // passes.
    EXPECT_TRUE(in) << path;
    return inst;
}

// The reference the tests hold the problem's costs against: the double sum written out, with row k
// of a meeting row p[k] of b. The cast comes before the product, so two entries near 2^31 do not
// overflow int. It takes n*n products, which is fine for checks but not for a search.
long long PlainCost(const Instance& inst, const std::vector<int>& p)
{
    long long cost = 0;
    for (int k = 0; k < inst.n; k++)
        for (int l = 0; l < inst.n; l++)
            cost += static_cast<long long>(inst.a[k][l]) * inst.b[p[k]][p[l]];
    return cost;
}

std::string Qaplib(const std::string& name)
{
    return std::string(QUENCHEL_QAPLIB_DIR) + "/" + name + ".dat";
}

// A snapshot by value; later swaps in the solution do not reach it, which the before-and-after
// comparisons depend on.
std::vector<int> Perm(const SA_QAPSolution& sol)
{
    return std::vector<int>(sol.p, sol.p + sol.n);
}

std::vector<int> Identity(int n)
{
    std::vector<int> p(n);
    // Counts from 0, like the rows of the matrices. It is also the sorted order that
    // std::next_permutation must start from to visit all permutations.
    for (int k = 0; k < n; k++)
        p[k] = k;
    return p;
}

// An asymmetric instance with non-zero diagonals and negative entries.
Instance RandomAsymmetric(int n, unsigned seed)
{
    // A fixed seed gives the same matrices on each run with a given standard library; how the
    // distribution maps the generator's output is left to the library, so no test may hard-code
    // costs of these instances.
    std::mt19937 gen(seed);
    // With magnitudes up to 1000 a cost is at most n*n*10^6: 1369000000 for n = 37, within int.
    // The limit is n = 46 (2116000000); from 47 on the magnitudes could add up to more than 32
    // bits.
    std::uniform_int_distribution<int> value(-1000, 1000);
    Instance inst;
    inst.n = n;
    inst.a = inst.b = Constant(n, 0);
    for (Matrix* m : {&inst.a, &inst.b})
        for (auto& row : *m)
            for (int& v : row)
                v = value(gen);
    return inst;
}

// Gives each test its own temporary directory and its own problem object, so neither files nor a
// loaded instance pass from one test to the next. The usual order in a test is WriteInstance or
// Qaplib, Load, NewSolution, GetInitialSolution, and then proposals.
class QAPProblemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, which is why it gets the string's own
        // buffer. The result is stored in dir only once the directory exists.
        std::string templ = (std::filesystem::temp_directory_path() / "qapproblem_XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir = templ;
        problem = std::make_unique<SA_QAPProblem>();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string WriteFile(const std::string& name, const std::string& text)
    {
        std::string path = dir + "/" + name;
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the path is returned. A file of the same name is overwritten, which the loops
        // over many cases rely on.
        std::ofstream(path) << text;
        return path;
    }
    std::string WriteInstance(const std::string& name, const Instance& inst)
    {
        return WriteFile(name, InstanceText(inst.a, inst.b));
    }

    // Loads quietly; returns what the reader printed.
    std::string Load(const std::string& path)
    {
        // Captures must be paired, and two cannot be open at once. The check inside is an EXPECT:
        // an ASSERT cannot be used in a function that returns a value, and leaving early would
        // keep the capture open.
        testing::internal::CaptureStdout();
        EXPECT_EQ(problem->ReadProblemData(path.c_str()), 1);
        return testing::internal::GetCapturedStdout();
    }

    // For death tests: reads with standard output silenced.
    void ReadQuietly(const std::string& path)
    {
        // Without a buffer the stream drops whatever is written to it. This changes std::cout for
        // the whole process and is not undone, so the call belongs in a death test's child, where
        // the process ends afterwards. Messages on standard error still get through to be matched.
        std::cout.rdbuf(nullptr);
        problem->ReadProblemData(path.c_str());
    }

    // Takes ownership of the object that CreateSolution hands out. The cast down gives the tests
    // the permutation, the swap positions and the two costs, which the library's base type does
    // not offer them.
    std::unique_ptr<SA_QAPSolution> NewSolution()
    {
        return std::unique_ptr<SA_QAPSolution>(
            static_cast<SA_QAPSolution*>(problem->CreateSolution()));
    }

    // Proposes until a real swap (i != j) is pending.
    void ProposeSwap(SA_QAPSolution& sol)
    {
        // The reset comes first, so a swap still pending from the caller or from the previous
        // round is undone and proposals do not pile up. Needs an instance of at least two
        // positions: with one, the proposal is the null move and the loop would not end.
        do {
            problem->ResetSolution(sol);
            problem->GetNeighbor(sol, 1.0f);
        } while (sol.i == sol.j);
    }

    std::string dir;
    // Owned by the fixture so that it is still reachable when a death test
    // child ends the process.
    std::unique_ptr<SA_QAPProblem> problem;
};

// A 4x4 instance with asymmetric matrices, diagonals and negative entries.
const Instance kSmall{4,
                      {{3, -1, 4, 1}, {5, 9, -2, 6}, {0, 5, 3, -5}, {8, 9, 7, 9}},
                      {{2, 7, 1, -8}, {2, 8, 1, 8}, {-2, 8, 4, 5}, {9, 0, 4, 5}}};

TEST_F(QAPProblemTest, ReaderReportsFileAndSize)
{
    std::string path = WriteInstance("small.dat", kSmall);
    EXPECT_EQ(Load(path), "Reading datafile " + path + "\nMatrix size: 4\n");
    // 4 * 3 / 2 = 6 unordered pairs to swap, and 4! = 24 permutations.
    EXPECT_EQ(problem->GetLocalN(), 6.0f);
    EXPECT_EQ(problem->GetGlobalN(), 24.0f);
}

TEST_F(QAPProblemTest, FullCostOfEveryPermutationOfSmallInstance)
{
    // By hand for the identity: the rows give -5, 128, 27 and 145, so 295 in total. Diagonals and
    // negative entries take part in the sum like the others.
    Load(WriteInstance("small.dat", kSmall));
    // Starting sorted lets the loop visit all 24 orders; next_permutation returns false when it
    // wraps round to the sorted one.
    std::vector<int> p = Identity(4);
    do {
        EXPECT_EQ(problem->FullCost(p.data()), PlainCost(kSmall, p));
    } while (std::next_permutation(p.begin(), p.end()));
}

TEST_F(QAPProblemTest, Nug12Costs)
{
    std::string path = Qaplib("nug12");
    Load(path);
    Instance inst = ReadInstance(path);
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    EXPECT_EQ(Perm(*sol), Identity(12));
    // The plain sum is checked first, so the number 724 is tied to the data file before it is used
    // to judge the problem's own cost.
    EXPECT_EQ(PlainCost(inst, Identity(12)), 724);
    EXPECT_EQ(sol->newcost, 724);
    EXPECT_EQ(sol->oldcost, 724);
    EXPECT_EQ(problem->GetCost(*sol), 724.0f);

    // Positions count from 0 here; a permutation listed from 1 has to be lowered by one before it
    // is used.
    std::vector<int> optimal = {11, 6, 8, 2, 3, 7, 10, 0, 4, 5, 9, 1};
    EXPECT_EQ(PlainCost(inst, optimal), 578);
    EXPECT_EQ(problem->FullCost(optimal.data()), 578);

    // The two permutations above are special, so twenty shuffled ones are compared as well, with
    // the plain sum as the reference.
    std::mt19937 gen(7);
    std::vector<int> p = Identity(12);
    for (int t = 0; t < 20; t++) {
        std::shuffle(p.begin(), p.end(), gen);
        EXPECT_EQ(problem->FullCost(p.data()), PlainCost(inst, p));
    }
    EXPECT_EQ(problem->GetLocalN(), 66.0f);
    // 12! = 479001600 is 1024 * 467775, and the second factor fits in a float's 24 bits, so the
    // exact comparison is justified.
    EXPECT_EQ(problem->GetGlobalN(), 479001600.0f);
}

TEST_F(QAPProblemTest, AllOnesCostsNineForEveryPermutation)
{
    // Each of the nine products is 1 * 1 whatever the permutation, so the right answer needs no
    // reference sum.
    Load(WriteFile("ones.dat", InstanceText(Constant(3, 1), Constant(3, 1))));
    EXPECT_EQ(problem->GetLocalN(), 3.0f);
    std::vector<int> p = Identity(3);
    do {
        EXPECT_EQ(problem->FullCost(p.data()), 9);
    } while (std::next_permutation(p.begin(), p.end()));
    auto sol = NewSolution();
    // GetRandomSolution is expected to give the identity, not a shuffled order. A change that
    // makes it draw would fail here.
    problem->GetRandomSolution(*sol);
    EXPECT_EQ(Perm(*sol), Identity(3));
    EXPECT_EQ(problem->GetCost(*sol), 9.0f);
}

TEST_F(QAPProblemTest, NeighbourhoodAndSolutionSpaceSizes)
{
    struct Case { int n; float localn; float globaln; };
    // Size 30 expects 30!, which a float can hold. Size 31 expects the fixed 1e30 instead of 31!
    // (about 8.2e33), so the value goes down from 30 to 31. The pair counts are 30 * 29 / 2 = 435
    // and 31 * 30 / 2 = 465.
    for (Case c : {Case{1, 0.0f, 1.0f}, Case{2, 1.0f, 2.0f}, Case{30, 435.0f, 2.6525286e32f},
                   Case{31, 465.0f, 1e30f}}) {
        Load(WriteFile("zero.dat", InstanceText(Constant(c.n, 0), Constant(c.n, 0))));
        EXPECT_EQ(problem->GetLocalN(), c.localn) << c.n;
        // Compared with a tolerance of a few units in the last place, since a factorial built up
        // in floating point may round; the pair counts are small integers and compared exactly.
        EXPECT_FLOAT_EQ(problem->GetGlobalN(), c.globaln) << c.n;
    }
}

TEST_F(QAPProblemTest, NeighbourResetAndUpdateProtocol)
{
    Load(Qaplib("nug12"));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    const std::vector<int> before = Perm(*sol);

    ProposeSwap(*sol);
    std::vector<int> swapped = before;
    // Replays the swap on the snapshot from the positions the solution reports, so positions and
    // permutation are shown to belong together.
    std::swap(swapped[sol->i], swapped[sol->j]);
    EXPECT_EQ(Perm(*sol), swapped);
    // While a swap is pending the two costs differ in role: oldcost still belongs to the committed
    // order, newcost to the tentative one.
    EXPECT_EQ(sol->oldcost, 724);
    EXPECT_EQ(sol->newcost, problem->FullCost(swapped.data()));

    problem->ResetSolution(*sol);
    EXPECT_EQ(Perm(*sol), before);
    EXPECT_EQ(problem->GetCost(*sol), 724.0f);
    EXPECT_EQ(sol->i, sol->j);
    // A second reset finds equal positions and must change nothing; undoing the same swap twice
    // would bring it back.
    problem->ResetSolution(*sol);
    EXPECT_EQ(Perm(*sol), before);
    EXPECT_EQ(problem->GetCost(*sol), 724.0f);

    ProposeSwap(*sol);
    const std::vector<int> proposed = Perm(*sol);
    // Taken before the commit, because committing must leave the cost as it is and only make it
    // the one to fall back to.
    const float tentative = problem->GetCost(*sol);
    problem->UpdateSolution(*sol);
    EXPECT_EQ(problem->GetCost(*sol), tentative);
    EXPECT_EQ(sol->oldcost, sol->newcost);
    EXPECT_EQ(sol->i, sol->j);
    // After the commit nothing is pending. A further commit and a reset must both leave the
    // accepted order in place, so the reset must not return to the order before the commit.
    problem->UpdateSolution(*sol);
    problem->ResetSolution(*sol);
    EXPECT_EQ(Perm(*sol), proposed);
    EXPECT_EQ(problem->GetCost(*sol), tentative);
}

TEST_F(QAPProblemTest, SingleFacilityOnlyHasTheNullMove)
{
    // One position: the single product is 7 * -3 = -21, and there is no second position to swap
    // with.
    Load(WriteFile("one.dat", "1\n7\n-3\n"));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    EXPECT_EQ(sol->newcost, -21);
    for (int t = 0; t < 5; t++) {
        problem->GetNeighbor(*sol, 1.0f);
        EXPECT_EQ(sol->i, 0);
        EXPECT_EQ(sol->j, 0);
        EXPECT_EQ(sol->newcost, -21);
        problem->UpdateSolution(*sol);
    }
}

TEST_F(QAPProblemTest, CopyFormsCopyStatePendingSwapAndCosts)
{
    Load(Qaplib("nug12"));
    auto source = NewSolution();
    problem->GetInitialSolution(*source);
    // The source is copied with its swap still pending, the harder case: the copy must also
    // receive the positions and the old cost to be able to undo it.
    ProposeSwap(*source);

    auto dest = NewSolution();
    problem->GetInitialSolution(*dest);
    // Two kinds of target: one that already holds an identity of the same size, and one that was
    // never given an array. Both go through the same checks below.
    problem->Copy(*source, *dest);
    SA_QAPSolution fresh;  // no array yet: Copy allocates it
    fresh.Copy(*source);
    for (SA_QAPSolution* copy : {dest.get(), &fresh}) {
        EXPECT_EQ(copy->n, 12);
        EXPECT_EQ(Perm(*copy), Perm(*source));
        EXPECT_EQ(copy->i, source->i);
        EXPECT_EQ(copy->j, source->j);
        EXPECT_EQ(copy->oldcost, source->oldcost);
        EXPECT_EQ(copy->newcost, source->newcost);
        EXPECT_EQ(problem->GetCost(*copy), problem->GetCost(*source));
        // The copy undoes the same swap.
        problem->ResetSolution(*copy);
        // Back at the identity and its cost of 724, which shows that the positions and the old
        // cost travelled with the permutation. The source is not involved in the undo.
        EXPECT_EQ(Perm(*copy), Identity(12));
        EXPECT_EQ(copy->newcost, 724);
    }

    // A solution of another size gets an array of the right size.
    SA_QAPSolution small;
    small.n = 3;
    small.p = new int[3]{0, 1, 2};
    // Perm reads as many entries as the solution's own count says, so equality with the twelve of
    // the source shows that the count and the array both grew from 3 to 12.
    small.Copy(*source);
    EXPECT_EQ(Perm(small), Perm(*source));
}

TEST_F(QAPProblemTest, ExchangeFormRoundTripWithPendingSwap)
{
    Load(WriteInstance("small.dat", kSmall));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    ProposeSwap(*sol);

    std::ostringstream out;
    problem->OutputSolution(out, *sol);
    std::ostringstream expected;
    expected << "4\n";
    for (int v : Perm(*sol))
        expected << v << "\n";
    // The order of the form: the size, the entries one to a line, the two swap positions, then the
    // old and the new cost. The reader depends on this order, as nothing in the text labels the
    // values.
    expected << sol->i << "\n" << sol->j << "\n" << sol->oldcost << "\n" << sol->newcost << "\n";
    EXPECT_EQ(out.str(), expected.str());

    auto copy = NewSolution();
    // The target starts at the identity with nothing pending, so the swap and the costs found
    // afterwards must come from the text.
    problem->GetInitialSolution(*copy);
    std::istringstream in(out.str());
    EXPECT_NE(problem->InputSolution(in, *copy), 0);
    EXPECT_EQ(Perm(*copy), Perm(*sol));
    EXPECT_EQ(copy->i, sol->i);
    EXPECT_EQ(copy->j, sol->j);
    EXPECT_EQ(copy->oldcost, sol->oldcost);
    EXPECT_EQ(copy->newcost, sol->newcost);
    // The receiver can undo a swap it did not propose itself, because the form carries the
    // positions and the old cost.
    problem->ResetSolution(*copy);
    EXPECT_EQ(Perm(*copy), Identity(4));
    EXPECT_EQ(copy->newcost, problem->FullCost(Identity(4).data()));
}

TEST_F(QAPProblemTest, ExchangeFormRejectsBrokenInputAndKeepsSolution)
{
    Load(WriteInstance("small.dat", kSmall));
    const char* broken[] = {
        "",                           // nothing
        "4\n3\n2\n1\n",               // ends inside the permutation
        "4\n3\n2\n1\n0\n1\n2\n5\n",   // ends inside the costs
        "3\n2\n1\n0\n0\n0\n5\n5\n",   // another instance's size
        "4\n3\n3\n1\n0\n0\n0\n5\n5\n",  // not a permutation
        "4\n3\n2\n1\n4\n0\n0\n5\n5\n",  // entry out of range
        "4\n3\n2\n1\n0\n4\n0\n5\n5\n",  // swap position out of range
        "4\nx\n2\n1\n0\n0\n0\n5\n5\n",  // not a number
    };
    // The same solution goes through all the broken texts. A reader that stored part of a text
    // before finding the error would be caught here, even when the permutation itself was complete
    // and only a later value was bad.
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    // 295 for the identity of this instance, as against the 5 in the broken texts, so a cost taken
    // over from one of them would be seen.
    const int cost = sol->newcost;
    for (const char* text : broken) {
        std::istringstream in(text);
        EXPECT_EQ(problem->InputSolution(in, *sol), 0) << text;
        EXPECT_EQ(Perm(*sol), Identity(4)) << text;
        EXPECT_EQ(sol->i, 0);
        EXPECT_EQ(sol->j, 0);
        EXPECT_EQ(sol->oldcost, cost);
        EXPECT_EQ(sol->newcost, cost);
    }
}

TEST_F(QAPProblemTest, ReadableFormOfTwelveHasNoFinalNewline)
{
    Load(Qaplib("nug12"));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    std::ostringstream out;
    out << *sol;
    EXPECT_EQ(out.str(),
              "   12 724\n"
              "    0    1    2    3    4    5    6    7    8    9   10   11");
}

TEST_F(QAPProblemTest, ReadableFormOfTwentyEndsWithNewline)
{
    Load(WriteFile("ones20.dat", InstanceText(Constant(20, 1), Constant(20, 1))));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    // Done by hand without touching the cost: with matrices of ones any order costs 20 * 20 = 400,
    // so the stored cost remains right.
    std::swap(sol->p[0], sol->p[19]);
    std::ostringstream out;
    out << *sol;
    // Entries are five wide and stand on one line, which is closed after the twentieth. Twelve
    // entries leave the line open, which is why the form of nug12 ends without a newline.
    EXPECT_EQ(out.str(),
              "   20 400\n"
              "   19    1    2    3    4    5    6    7    8    9"
              "   10   11   12   13   14   15   16   17   18    0\n");
}

TEST_F(QAPProblemTest, SolutionFileForPath)
{
    Load(WriteInstance("small.dat", kSmall));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    std::swap(sol->p[1], sol->p[3]);
    // Not the cost of this order, on purpose: the file is expected to show the stored value, not a
    // recomputed one.
    sol->newcost = -17;
    std::string path = dir + "/best.sol";
    // The old text is longer than the new one, so if the file were not truncated on opening, its
    // tail would show up in the comparison.
    WriteFile("best.sol", "old content that is longer than the solution\n");
    EXPECT_EQ(problem->OutputSolution(path.c_str(), *sol), 1);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two blanks stand before the cost, and a blank rather than a newline ends the file; the
    // comparison is character for character.
    EXPECT_EQ(text, "4  -17\n0 3 2 1 ");
}

TEST_F(QAPProblemTest, SolutionFileThatCannotBeWrittenFails)
{
    Load(WriteInstance("small.dat", kSmall));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    // On Linux this device can be opened, but writing to it fails as on a full disk, so the error
    // shows only when buffered text is flushed. Where the device does not exist, this part is
    // skipped.
    if (std::ifstream("/dev/full").good()) {
        EXPECT_EQ(problem->OutputSolution("/dev/full", *sol), 0);
    }
    std::string path = dir + "/missing/best.sol";
    // A file that cannot be opened ends the process with code 1, whereas a failed write is
    // returned as 0. That is why this half needs a death test and the half above does not.
    EXPECT_EXIT(problem->OutputSolution(path.c_str(), *sol), ::testing::ExitedWithCode(1),
                "^Error opening file: " + path + "\n$");
}

TEST_F(QAPProblemTest, ReaderErrorsNameTheFirstMissingEntry)
{
    struct Case { const char* text; const char* message; };
    // Entries are named by matrix, row and column, counted from 0. In "3, 1 2 3, 4 5" five entries
    // are read and the sixth is missing: row 1, column 2 of the first matrix, so a1,2. The
    // messages are used as regular expressions, hence the escaped dots in the size range.
    const Case cases[] = {
        {"", "Error reading matrix size!"},
        {"abc", "Error reading matrix size!"},
        {"99999999999 1", "Error reading matrix size!"},
        {"2\n1 2\n3", "Error while reading element a1,1 !"},
        {"3\n1 2 3\n4 5", "Error while reading element a1,2 !"},
        {"2\n1 x\n3 4\n1 2\n3 4", "Error while reading element a0,1 !"},
        {"3\n1 2 3\n4 5 6\n7 8 9\n1 2 3\n4 5 6\n", "Error while reading element b2,0 !"},
        {"2\n1 2\n3 4\n1 2\n3 -", "Error while reading element b1,1 !"},
        {"2\n1 2\n3 4\n", "Error while reading element b0,0 !"},
        // Entries are ints: one beyond their range is not read.
        {"1\n2147483648\n1\n", "Error while reading element a0,0 !"},
        {"2\n1 2\n3 4\n1 2\n3 -2147483649\n", "Error while reading element b1,1 !"},
        {"0\n", "Matrix size 0 out of range 1\\.\\.300!"},
        {"-1\n1\n1\n", "Matrix size -1 out of range 1\\.\\.300!"},
        {"301\n", "Matrix size 301 out of range 1\\.\\.300!"},
    };
    for (const Case& c : cases) {
        std::string path = WriteFile("bad.dat", c.text);
        // Anchored at both ends, so the message must be the whole of standard error: one error is
        // reported, the first, and reading stops there.
        EXPECT_EXIT(ReadQuietly(path), ::testing::ExitedWithCode(1),
                    std::string("^") + c.message + "\n$")
            << c.text;
    }
    // A file that cannot be read is named with the reason first.
    std::string missing = dir + "/none.dat";
    // Two lines are expected: the reason the file could not be opened, then the size error that
    // follows because there is nothing to read.
    EXPECT_EXIT(ReadQuietly(missing), ::testing::ExitedWithCode(1),
                "^Cannot read the data file " + missing +
                    " \\(No such file or directory\\)!\nError reading matrix size!\n$");
}

TEST_F(QAPProblemTest, StreamLoaderReportsErrorsWithoutEndingAndLeavesNoInstance)
{
    struct Case { const char* text; const char* out; const char* err; };
    // The size is echoed once it is accepted, so the cases with bad entries print it and those
    // with a bad size do not. In the last case four products of 2^31 * 2^31 = 2^62 add up to 2^64,
    // one more than an unsigned 64-bit integer can hold, and the message must still show the exact
    // number.
    const Case cases[] = {
        {"", "", "Error reading matrix size!\n"},
        {"301\n", "", "Matrix size 301 out of range 1..300!\n"},
        {"2\n1 x\n3 4\n1 2\n3 4", "Matrix size: 2\n", "Error while reading element a0,1 !\n"},
        {"2\n1 2\n3 4\n1 2\n3", "Matrix size: 2\n", "Error while reading element b1,1 !\n"},
        {"2\n-2147483648 -2147483648\n-2147483648 -2147483648\n"
         "-2147483648 -2147483648\n-2147483648 -2147483648\n",
         "Matrix size: 2\n",
         "Cost bound 18446744073709551616 of this instance exceeds the 64-bit range "
         "(9223372036854775807)!\n"},
    };
    for (const Case& c : cases) {
        // A good instance first: a refused one must not leave it behind
        // with half of its matrices overwritten.
        Load(WriteInstance("small.dat", kSmall));
        std::istringstream in(c.text);
        std::ostringstream out, err;
        EXPECT_EQ(problem->LoadProblemData(in, out, err), 0) << c.text;
        EXPECT_EQ(out.str(), c.out) << c.text;
        EXPECT_EQ(err.str(), c.err) << c.text;
        // Zero sizes, and a new solution of size 0, are how a refused load is recognised
        // afterwards; the small instance loaded just before would give 6 and 24.
        EXPECT_EQ(problem->GetLocalN(), 0.0f) << c.text;
        EXPECT_EQ(problem->GetGlobalN(), 0.0f) << c.text;
        auto sol = NewSolution();
        EXPECT_EQ(sol->n, 0) << c.text;
    }

    // The same object takes a good instance after the refusals, so a failed load leaves nothing
    // that blocks the next one.
    std::istringstream in(InstanceText(kSmall.a, kSmall.b));
    std::ostringstream out, err;
    EXPECT_EQ(problem->LoadProblemData(in, out, err), 1);
    EXPECT_EQ(out.str(), "Matrix size: 4\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(problem->GetLocalN(), 6.0f);
}

TEST_F(QAPProblemTest, LargestSizeIsAccepted)
{
    // 300 is the upper end of the accepted range, with 300 * 299 / 2 = 44850 pairs. The zero
    // matrix keeps each cost at 0, so only the size is put to the test.
    Load(WriteFile("big.dat", InstanceText(Constant(300, 0), Constant(300, 1))));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    EXPECT_EQ(sol->n, 300);
    EXPECT_EQ(sol->p[299], 299);
    EXPECT_EQ(problem->GetLocalN(), 44850.0f);
}

TEST_F(QAPProblemTest, CostWidthFollowsTheBoundAndInstancesBeyondSixtyFourBitsAreRefused)
{
    // 32-bit sums where the tight bound stays within int, even where the
    // product of the largest entries times n*n would not; 64-bit sums
    // where only long long holds every cost.
    struct Accepted { Matrix a, b; long long identity; bool wide; };
    // 46340 squared is 2147395600 and fits in int, 46341 squared is 2147488281 and does not. The
    // bound works on magnitudes: INT_MIN * 1 would fit as a cost, but its magnitude 2^31 is one
    // above INT_MAX, so that case is wide.
    const Accepted accepted[] = {
        {{{46340}}, {{46340}}, 2147395600, false},
        {{{46340}}, {{-46340}}, -2147395600, false},
        {{{INT_MIN}}, {{0}}, 0, false},
        {{{40000, 1}, {1, 1}}, {{40000, 1}, {1, 1}}, 1600000003, false},
        {{{46341}}, {{46341}}, 2147488281, true},
        {{{-46341}}, {{46341}}, -2147488281, true},
        {{{INT_MIN}}, {{1}}, -2147483648LL, true},
        // No single product is too large for int, and the actual costs here
        // are small, but the sum of magnitudes is not.
        {{{40000, -40000}, {0, 0}}, {{40000, 40000}, {0, 0}}, 0, true},
        // 2^62 + 2^31 (2^31 - 1) = 2^63 - 2^31: just within long long.
        {{{INT_MIN, INT_MIN}, {0, 0}}, {{INT_MIN, -INT_MAX}, {0, 0}}, 9223372034707292160LL, true},
        {{{INT_MIN, INT_MIN}, {0, 0}}, {{INT_MAX, INT_MAX}, {0, 0}},
         -9223372032559808512LL, true},
    };
    for (const Accepted& c : accepted) {
        Load(WriteFile("ok.dat", InstanceText(c.a, c.b)));
        auto sol = NewSolution();
        problem->GetInitialSolution(*sol);
        EXPECT_EQ(sol->newcost, c.identity);
        EXPECT_EQ(problem->FullCost(sol->p), c.identity);
        // Checked apart from the costs: a wrong choice of width could still give the right sum
        // when intermediate values happen to fit.
        EXPECT_EQ(problem->WideCosts(), c.wide) << c.identity;
    }

    struct Refused { Matrix a, b; const char* bound; };
    // The bound pairs magnitudes by size, not by place. First case: 2 * 2^62 = 2^63, one beyond
    // long long. Second case: 2^62 + 2^62 + 2^31 * (2^31 - 1) + 0 * 5 = 13835058053134680064,
    // although the entry 5 stands opposite INT_MAX in the matrices.
    const Refused refused[] = {
        {{{INT_MIN, INT_MIN}, {0, 0}}, {{INT_MIN, INT_MIN}, {0, 0}}, "9223372036854775808"},
        {{{INT_MIN, INT_MAX}, {INT_MIN, 0}}, {{INT_MIN, 5}, {INT_MIN, INT_MIN}},
         "13835058053134680064"},
    };
    for (const Refused& c : refused) {
        std::string path = WriteFile("bad.dat", InstanceText(c.a, c.b));
        EXPECT_EXIT(ReadQuietly(path), ::testing::ExitedWithCode(1),
                    std::string("^Cost bound ") + c.bound +
                        " of this instance exceeds the 64-bit range \\(9223372036854775807\\)!\n$");
    }
}

TEST_F(QAPProblemTest, EveryQaplibInstanceLoads)
{
    struct Case { const char* name; int n; };
    const Case cases[] = {{"nug12", 12},   {"els19", 19},   {"had20", 20},   {"chr25a", 25},
                          {"bur26a", 26},  {"kra30a", 30},  {"nug30", 30},   {"esc32a", 32},
                          {"lipa50a", 50}, {"tai50a", 50},  {"sko100a", 100}, {"tai100a", 100},
                          {"esc128", 128}, {"tho150", 150}, {"tai256c", 256},
                          {"tai80b", 80},  {"tai150b", 150}};
    for (const Case& c : cases) {
        std::string path = Qaplib(c.name);
        // The whole output is compared, so a stray warning during a good load would fail the test
        // too.
        EXPECT_EQ(Load(path), "Reading datafile " + path + "\nMatrix size: " +
                                  std::to_string(c.n) + "\n");
        Instance inst = ReadInstance(path);
        auto sol = NewSolution();
        problem->GetInitialSolution(*sol);
        // The data is read a second time by the test's own code; a reader that mixed up the
        // matrices or shifted the entries would give a different identity cost.
        EXPECT_EQ(sol->newcost, PlainCost(inst, Identity(c.n))) << c.name;
        EXPECT_EQ(problem->GetLocalN(), static_cast<float>(c.n * (c.n - 1) / 2));
        // Of these only tai80b's costs need more than 32 bits (tai150b's
        // entries are smaller).
        EXPECT_EQ(problem->WideCosts(), std::string(c.name) == "tai80b") << c.name;
    }
}

// Random proposals, commits, resets and repeated calls; the cached cost
// must equal the full sum at every step and a reset must restore the
// committed permutation.
void CheckIncrementalCost(SA_QAPProblem& problem, int steps, unsigned seed)
{
    // Two generators with separate jobs: the library's draws the proposals, the local one decides
    // what becomes of them. The decisions thus take no numbers from the sequence under test, and a
    // failure can be repeated from the seed.
    init_rand(seed);
    std::mt19937 gen(seed);
    std::unique_ptr<SA_QAPSolution> sol(static_cast<SA_QAPSolution*>(problem.CreateSolution()));
    problem.GetInitialSolution(*sol);
    std::vector<int> committed = Perm(*sol);
    long long committed_cost = sol->oldcost;
    for (int t = 0; t < steps; t++) {
        problem.GetNeighbor(*sol, 1.0f);
        // Checked while the swap is still tentative, before commit or undo, so an error in the
        // difference is seen at the step that made it and not after it has been carried along.
        ASSERT_EQ(sol->newcost, problem.FullCost(sol->p)) << "step " << t;
        ASSERT_EQ(sol->oldcost, committed_cost) << "step " << t;
        // 0 to 2 commit and 3 to 7 undo. Of these, 0 adds a reset after its commit and 7 a commit
        // after its reset; both extras meet a state without a pending swap and must change
        // nothing.
        unsigned what = gen() % 8;
        if (what < 3) {
            problem.UpdateSolution(*sol);
            committed = Perm(*sol);
            committed_cost = sol->newcost;
        } else {
            problem.ResetSolution(*sol);
            ASSERT_EQ(Perm(*sol), committed) << "step " << t;
        }
        if (what == 0)
            problem.ResetSolution(*sol);
        if (what == 7)
            problem.UpdateSolution(*sol);
        ASSERT_EQ(sol->newcost, sol->oldcost);
        // The full sum is taken again after the decision, as the cost and the permutation must
        // still match once the swap is settled.
        ASSERT_EQ(sol->newcost, problem.FullCost(sol->p)) << "step " << t;
    }
}

TEST_F(QAPProblemTest, IncrementalCostEqualsFullSumOnQaplib)
{
    // A step is checked against a sum over n*n products, 65536 of them for tai256c, so the larger
    // instances get fewer steps.
    struct Case { const char* name; int steps; };
    for (Case c : {Case{"nug12", 20000}, Case{"had20", 10000}, Case{"chr25a", 10000},
                   Case{"bur26a", 10000}, Case{"lipa50a", 5000}, Case{"tai50a", 5000},
                   Case{"tai256c", 500}}) {
        // The assertions sit in a shared helper; the trace adds the instance name to a failure,
        // which would otherwise show only a step number.
        SCOPED_TRACE(c.name);
        Load(Qaplib(c.name));
        CheckIncrementalCost(*problem, c.steps, 4711);
    }
}

TEST_F(QAPProblemTest, IncrementalCostEqualsFullSumOnRandomAsymmetricInstance)
{
    // At size 37 the magnitudes cannot exceed 1369000000, so this run covers the 32-bit sums with
    // both matrices asymmetric; the wide instances have a test of their own.
    Instance inst = RandomAsymmetric(37, 99);
    Load(WriteInstance("asym.dat", inst));
    std::vector<int> p = Identity(37);
    std::mt19937 gen(3);
    for (int t = 0; t < 5; t++) {
        std::shuffle(p.begin(), p.end(), gen);
        EXPECT_EQ(problem->FullCost(p.data()), PlainCost(inst, p));
    }
    CheckIncrementalCost(*problem, 10000, 815);
}

// Entries up to 10^8 in magnitude, negative ones included, so that costs
// and swap differences need about 60 bits but stay within them; with
// symmetric_a, A is symmetric (the one-block form of the difference).
Instance RandomWide(int n, unsigned seed, bool symmetric_a)
{
    std::mt19937 gen(seed);
    // Products reach 10^16, so a cost is at most n*n*10^16. Up to n = 30 that is 9*10^18 and below
    // 2^63; from 31 on a load could be refused. The tests use 19 and 23.
    std::uniform_int_distribution<int> value(-100000000, 100000000);
    // Called for the size and the shape; its entries are all replaced in the loop below.
    Instance inst = RandomAsymmetric(n, seed);
    for (Matrix* m : {&inst.a, &inst.b})
        for (auto& row : *m)
            for (int& v : row)
                v = value(gen);
    // Copies the upper triangle onto the lower one and leaves the diagonal as drawn.
    if (symmetric_a)
        for (int k = 0; k < n; k++)
            for (int l = 0; l < k; l++)
                inst.a[k][l] = inst.a[l][k];
    return inst;
}

TEST_F(QAPProblemTest, IncrementalCostEqualsFullSumOnWideInstances)
{
    {
        SCOPED_TRACE("tai80b");
        Load(Qaplib("tai80b"));
        // Without this condition the walk could quietly run on 32-bit sums, and the test would
        // pass without touching the code it is meant for.
        ASSERT_TRUE(problem->WideCosts());
        CheckIncrementalCost(*problem, 5000, 4711);
    }
    for (bool symmetric_a : {false, true}) {
        SCOPED_TRACE(symmetric_a ? "symmetric A" : "asymmetric");
        // Products of entries up to 10^16; the costs far beyond 32 bits
        // in either direction, and so are the differences of the swaps.
        Instance inst = RandomWide(23, 17, symmetric_a);
        Load(WriteInstance("wide.dat", inst));
        ASSERT_TRUE(problem->WideCosts());
        std::vector<int> p = Identity(23);
        std::mt19937 gen(8);
        // Set when a shuffled order really costs more than int can hold in either direction.
        // WideCosts speaks of the bound; this shows that actual costs get there as well.
        bool beyond = false;
        for (int t = 0; t < 20; t++) {
            std::shuffle(p.begin(), p.end(), gen);
            const long long cost = PlainCost(inst, p);
            EXPECT_EQ(problem->FullCost(p.data()), cost);
            beyond = beyond || cost > INT_MAX || cost < INT_MIN;
        }
        EXPECT_TRUE(beyond);
        CheckIncrementalCost(*problem, 10000, 99);
    }
}

// A 3x3 instance with entries in the billions: the permutation (2, 0, 1)
// meets only three non-zero entries of A,
//   A[0][1] B[2][0] = 2000000000 * 4  =  8000000000
//   A[1][2] B[0][1] = 1500000000 * 3  =  4500000000
//   A[2][0] B[1][2] = -1800000000 * 2 = -3600000000,
// 8900000000 together.
const Instance kLarge{3,
                      {{0, 2000000000, 0}, {0, 0, 1500000000}, {-1800000000, 0, 0}},
                      {{0, 3, 0}, {0, 0, 2}, {4, 0, -1}}};

TEST_F(QAPProblemTest, LargeEntryInstanceCostsAndSolutionForms)
{
    Load(WriteInstance("large.dat", kLarge));
    ASSERT_TRUE(problem->WideCosts());
    const std::vector<int> known = {2, 0, 1};
    EXPECT_EQ(problem->FullCost(known.data()), 8900000000LL);

    // Reached by swaps from the identity (cost 6000000000 + 3000000000 -
    // 7200000000), every proposal's cost is the plain sum, and so is the
    // known permutation's; it reaches the library as the nearest float.
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    EXPECT_EQ(sol->newcost, 1800000000);
    // Counts the positions that already agree with the known order. It serves as a guide for the
    // walk below, which accepts a proposal when the count rises.
    const auto matches = [&](const std::vector<int>& p) {
        int m = 0;
        for (int k = 0; k < 3; k++)
            m += p[k] == known[k];
        return m;
    };
    // Two swaps are enough: the identity agrees nowhere, its first swap brings one position into
    // place, for example (2, 1, 0), and swapping the other two completes (2, 0, 1). The count goes
    // 0, 1, 3. The step limit only prevents an endless loop; the assertion after it tells whether
    // the goal was reached.
    for (int t = 0; t < 1000 && Perm(*sol) != known; t++) {
        const int before = matches(Perm(*sol));
        problem->GetNeighbor(*sol, 1.0f);
        ASSERT_EQ(sol->newcost, PlainCost(kLarge, Perm(*sol)));
        if (matches(Perm(*sol)) > before)
            problem->UpdateSolution(*sol);
        else
            problem->ResetSolution(*sol);
    }
    ASSERT_EQ(Perm(*sol), known);
    EXPECT_EQ(sol->newcost, 8900000000LL);
    // Floats of this size are 1024 apart, so 8900000000 becomes 8899999744. Exact costs must
    // therefore be taken from newcost and not from GetCost.
    EXPECT_EQ(problem->GetCost(*sol), static_cast<float>(8900000000LL));

    // The exchange form and the solution file carry the exact cost.
    std::ostringstream form;
    problem->OutputSolution(form, *sol);
    // The two positions are equal after the commit but their value depends on the last swap, so
    // they are taken from the solution rather than written out.
    EXPECT_EQ(form.str(), "3\n2\n0\n1\n" + std::to_string(sol->i) + "\n" + std::to_string(sol->j) +
                              "\n8900000000\n8900000000\n");
    auto copy = NewSolution();
    std::istringstream in(form.str());
    ASSERT_NE(problem->InputSolution(in, *copy), 0);
    EXPECT_EQ(copy->oldcost, 8900000000LL);
    EXPECT_EQ(copy->newcost, 8900000000LL);
    const std::string path = dir + "/large.sol";
    ASSERT_EQ(problem->OutputSolution(path.c_str(), *sol), 1);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "3  8900000000\n2 0 1 ");
}

// The proposals of one run: positions and costs, with commits and resets
// decided by a generator of the test's own.
struct Step { int i, j; long long newcost; };
std::vector<Step> Trajectory(SA_QAPProblem& problem, int steps, unsigned seed)
{
    init_rand(seed);
    std::mt19937 gen(seed);
    std::unique_ptr<SA_QAPSolution> sol(static_cast<SA_QAPSolution*>(problem.CreateSolution()));
    problem.GetInitialSolution(*sol);
    std::vector<Step> steps_taken;
    for (int t = 0; t < steps; t++) {
        problem.GetNeighbor(*sol, 1.0f);
        // Recorded before the decision, because commit and reset both make the two positions equal
        // and the swap could no longer be read off.
        steps_taken.push_back({sol->i, sol->j, sol->newcost});
        // About one proposal in three is committed, so the walk moves on while undo is used
        // heavily too. The same seed gives the same decisions, which makes two runs comparable
        // step by step.
        if (gen() % 3 == 0)
            problem.UpdateSolution(*sol);
        else
            problem.ResetSolution(*sol);
    }
    return steps_taken;
}

// The positions are two distinct draws of the library's generator: i =
// rand_int(n), then j = rand_int(n - 1), moved past i. Every pair of the
// neighbourhood comes up, and the seed and the stream decide which.
TEST_F(QAPProblemTest, PositionsAreDistinctDrawsOfTheLibraryGenerator)
{
    for (int n : {2, 12, 37}) {
        Load(WriteInstance("asym.dat", RandomAsymmetric(n, n)));
        const int steps = 3000;
        // The expected pairs are drawn beforehand from the same seed that Trajectory sets again.
        // They can agree only if a proposal takes exactly these two numbers and nothing else in
        // the run draws from the library's generator.
        init_rand(2024);
        std::vector<std::pair<int, int>> draws;
        for (int t = 0; t < steps; t++) {
            const int i = rand_int(n);
            int j = rand_int(n - 1);
            // Skips i without a second draw. With n = 12 and i = 4, the draws 0 to 3 stay, and 4
            // to 10 become 5 to 11, so the eleven other positions are equally likely.
            if (j >= i) j++;
            draws.emplace_back(i, j);
        }
        std::vector<Step> run = Trajectory(*problem, steps, 2024);
        std::set<std::pair<int, int>> pairs;
        for (int t = 0; t < steps; t++) {
            ASSERT_EQ(run[t].i, draws[t].first) << "n " << n << " step " << t;
            ASSERT_EQ(run[t].j, draws[t].second) << "n " << n << " step " << t;
            ASSERT_NE(run[t].i, run[t].j) << "n " << n << " step " << t;
            // Ordered by size, so that (i, j) and (j, i) count as the same swap.
            pairs.insert({std::min(run[t].i, run[t].j), std::max(run[t].i, run[t].j)});
        }
        // 3000 steps cover the 66 pairs of size 12 many times over. Size 37 has 666 pairs, about
        // 4.5 draws for each, so a few may be left out and completeness is not asked for.
        if (n <= 12) {
            EXPECT_EQ(pairs.size(), static_cast<size_t>(n * (n - 1) / 2)) << n;
        }
    }
    // Another seed, or another stream of the same seed, proposes other swaps.
    Load(WriteInstance("asym.dat", RandomAsymmetric(12, 12)));
    std::vector<Step> a = Trajectory(*problem, 50, 1);
    std::vector<Step> b = Trajectory(*problem, 50, 2);
    init_rand(1);
    // Chosen after seeding with 1, the seed of run a, so the two sequences differ in the stream
    // alone.
    Select_Stream(1);
    std::unique_ptr<SA_QAPSolution> sol(static_cast<SA_QAPSolution*>(problem->CreateSolution()));
    problem->GetInitialSolution(*sol);
    int same_as_stream0 = 0;
    int same_as_seed2 = 0;
    for (int t = 0; t < 50; t++) {
        problem->GetNeighbor(*sol, 1.0f);
        // Undoing each proposal is fine here even though Trajectory commits some of them: the
        // positions come from the generator and do not depend on the permutation.
        problem->ResetSolution(*sol);
        same_as_stream0 += sol->i == a[t].i && sol->j == a[t].j;
        same_as_seed2 += a[t].i == b[t].i && a[t].j == b[t].j;
    }
    // The stream is a global choice; without going back to 0, later tests in the same process
    // would run on stream 1.
    Select_Stream(0);
    // Two unrelated sequences agree on an ordered pair about once in 12 * 11 = 132 steps, less
    // than once in 50 on average, so 10 leaves ample room for chance.
    EXPECT_LT(same_as_stream0, 10);
    EXPECT_LT(same_as_seed2, 10);
}

// A single position has no swap: the proposal is a null move.
TEST_F(QAPProblemTest, SizeOneProposesANullMove)
{
    Load(WriteInstance("one.dat", RandomAsymmetric(1, 3)));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    const int cost = sol->newcost;
    problem->GetNeighbor(*sol, 1.0f);
    EXPECT_EQ(sol->i, sol->j);
    EXPECT_EQ(sol->newcost, cost);
}

// The cost from scratch is the full sum of the permutation as it stands,
// the tentative one included.
TEST_F(QAPProblemTest, RecomputedCostIsTheFullSum)
{
    Load(Qaplib("bur26a"));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    init_rand(5);
    for (int t = 0; t < 200; t++) {
        problem->GetNeighbor(*sol, 1.0f);
        // A start value the call has to replace; if it reported success without storing a cost,
        // the comparison below would show it.
        float cost = -1.0f;
        ASSERT_TRUE(problem->RecomputeCost(*sol, cost));
        // Compared after the same rounding to float that GetCost applies to the stored cost, so
        // equality can be exact.
        ASSERT_EQ(cost, static_cast<float>(problem->FullCost(sol->p)));
        ASSERT_EQ(cost, problem->GetCost(*sol));
        if (t % 3)
            problem->ResetSolution(*sol);
        else
            problem->UpdateSolution(*sol);
    }
}

TEST_F(QAPProblemTest, FullEvaluationGivesTheSameTrajectory)
{
    // The list is built in full before the loop starts, so the second file is already written when
    // the first instance is loaded.
    for (const std::string& path : {Qaplib("bur26a"), WriteInstance("asym.dat", RandomAsymmetric(23, 5))}) {
        Load(path);
        // Set explicitly, because the previous round of the loop leaves full evaluation switched
        // on.
        problem->SetFullEvaluation(false);
        std::vector<Step> incremental = Trajectory(*problem, 5000, 31);
        // The same seed gives the same draws and decisions, so a difference can come only from the
        // way costs are computed. The comparison is on exact integers; a deviation is an error,
        // not rounding.
        problem->SetFullEvaluation(true);
        std::vector<Step> full = Trajectory(*problem, 5000, 31);
        ASSERT_EQ(full.size(), incremental.size());
        for (size_t t = 0; t < full.size(); t++) {
            ASSERT_EQ(full[t].i, incremental[t].i) << path << " step " << t;
            ASSERT_EQ(full[t].j, incremental[t].j) << path << " step " << t;
            ASSERT_EQ(full[t].newcost, incremental[t].newcost) << path << " step " << t;
        }
    }
}

TEST_F(QAPProblemTest, FullEvaluationGivesTheSameTrajectoryOnAWideInstance)
{
    // 19 * 19 * 10^16 = 3.61 * 10^18 stays below 2^63, so the instance is accepted whatever values
    // are drawn.
    Load(WriteInstance("wide.dat", RandomWide(19, 3, false)));
    problem->SetFullEvaluation(false);
    std::vector<Step> incremental = Trajectory(*problem, 3000, 12);
    problem->SetFullEvaluation(true);
    std::vector<Step> full = Trajectory(*problem, 3000, 12);
    problem->SetFullEvaluation(false);
    ASSERT_EQ(full.size(), incremental.size());
    for (size_t t = 0; t < full.size(); t++) {
        ASSERT_EQ(full[t].i, incremental[t].i) << "step " << t;
        ASSERT_EQ(full[t].j, incremental[t].j) << "step " << t;
        ASSERT_EQ(full[t].newcost, incremental[t].newcost) << "step " << t;
    }
}

TEST_F(QAPProblemTest, AnnealingStepDoesNotAllocate)
{
    Load(Qaplib("tai50a"));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    for (bool full : {false, true}) {
        problem->SetFullEvaluation(full);
        // The order matters: clear the counter, arm, run, disarm, compare. Until disarming, the
        // loop contains no test macros, since building a message could allocate.
        allocations = 0;
        count_allocations = true;
        float sum = 0.0f;
        for (int t = 0; t < 1000; t++) {
            // There is no warm-up round, so memory that the first proposal set aside for later use
            // would be counted as well.
            problem->GetNeighbor(*sol, 1.0f);
            sum += problem->GetCost(*sol);
            if (t % 2)
                problem->UpdateSolution(*sol);
            else
                problem->ResetSolution(*sol);
        }
        count_allocations = false;
        EXPECT_EQ(allocations, 0) << "full " << full;
        // Uses the costs gathered in the loop, so the calls have a visible result.
        EXPECT_GT(sum, 0.0f);
    }
}

// The move exchange and the broadcasts are tested in SA_QAPMove_test and
// the MPI test of the exchange.
TEST_F(QAPProblemTest, ReoptimizeReadingAndOptionsAreNotSupported)
{
    Load(WriteInstance("small.dat", kSmall));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    EXPECT_EQ(problem->Reoptimize(*sol), 0);
    // The text has the very form that OutputSolution writes to a file, so the refusal is not a
    // matter of format: reading from a path is not offered, while the stream form is.
    EXPECT_EQ(problem->InputSolution(WriteFile("sol.txt", "4  0\n0 1 2 3 ").c_str(), *sol), 0);
    problem->Postprocessing(*sol);
    int argc = 1;
    char arg0[] = "SA_QAP";
    // Laid out like the arguments of main, program name first and a null pointer at the end. With
    // no options given, the count must stay at 1.
    char* args[] = {arg0, nullptr};
    char** argv = args;
    problem->EvaluateOptions(&argc, &argv);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(Perm(*sol), Identity(4));
    EXPECT_EQ(sol->newcost, problem->FullCost(Identity(4).data()));
}

// The swap difference reads rows that the solution keeps in the order of
// its committed permutation; how they are laid out depends on which of the
// matrices is symmetric.
Instance WithSymmetry(int n, unsigned seed, bool symmetric_a, bool symmetric_b)
{
    // For one seed the four symmetry variants share their upper triangles and diagonals, because
    // the lower triangle is overwritten only after the drawing.
    Instance inst = RandomAsymmetric(n, seed);
    for (auto [m, symmetric] : {std::pair<Matrix*, bool>{&inst.a, symmetric_a},
                                std::pair<Matrix*, bool>{&inst.b, symmetric_b}})
        if (symmetric)
            for (int k = 0; k < n; k++)
                for (int l = 0; l < k; l++)
                    (*m)[k][l] = (*m)[l][k];
    return inst;
}

// Proposals of which every `every`-th is committed and the others undone:
// rows that were not read for a while must catch up with many commits.
void CheckCommitEvery(SA_QAPProblem& problem, int every, int steps, unsigned seed)
{
    init_rand(seed);
    std::unique_ptr<SA_QAPSolution> sol(static_cast<SA_QAPSolution*>(problem.CreateSolution()));
    problem.GetInitialSolution(*sol);
    for (int t = 0; t < steps; t++) {
        problem.GetNeighbor(*sol, 1.0f);
        ASSERT_EQ(sol->newcost, problem.FullCost(sol->p)) << "step " << t;
        // With 1 each proposal is committed; with 5 those at steps 0, 5, 10 and so on are, and the
        // four in between undone. The value must not be 0, as it is a divisor.
        if (t % every == 0)
            problem.UpdateSolution(*sol);
        else
            problem.ResetSolution(*sol);
    }
}

TEST_F(QAPProblemTest, IncrementalCostEqualsFullSumForEverySymmetryOfTheMatrices)
{
    struct Case { bool a, b; };
    unsigned seed = 11;
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "symmetric A " << c.a << ", B " << c.b);
        // The seed moves on with each case. The first draws its matrices from 11, walks with 12
        // and then runs the commit patterns with 13, 14 and 17.
        Load(WriteInstance("sym.dat", WithSymmetry(29, seed++, c.a, c.b)));
        CheckIncrementalCost(*problem, 5000, seed);
        for (int every : {1, 2, 5})
            CheckCommitEvery(*problem, every, 3000, seed + every);
    }
}

// A walk that moves its work between solutions the way the solvers do:
// copies into a second solution (State and BestSolution) and carries on
// there, the exchange form read into a third, proposals repeated without
// commit or undo, both evaluations in turn, and a solution that was never
// made by CreateSolution. Every cost must stay the full sum.
TEST_F(QAPProblemTest, CachedRowsFollowCopiesExchangeAndRepeatedProposals)
{
    for (bool symmetric_b : {false, true}) {
        SCOPED_TRACE(testing::Message() << "symmetric B " << symmetric_b);
        Load(WriteInstance("walk.dat", WithSymmetry(23, 5, false, symmetric_b)));
        init_rand(77);
        std::mt19937 gen(77);
        auto first = NewSolution();
        auto second = NewSolution();
        SA_QAPSolution bare;
        problem->GetInitialSolution(*first);
        problem->GetInitialSolution(*second);
        // Plain pointers that say which solution the walk is on and which one takes the copies.
        // Exchanging them moves no ownership: first, second and bare remain the owners throughout.
        SA_QAPSolution* sol = first.get();
        SA_QAPSolution* other = second.get();
        for (int t = 0; t < 6000; t++) {
            // The last 50 steps of each 500 use full evaluation. Swaps are committed during that
            // time too, and the incremental cost must be right again as soon as it is switched
            // back on.
            problem->SetFullEvaluation(t % 500 >= 450);
            problem->GetNeighbor(*sol, 1.0f);
            ASSERT_EQ(sol->newcost, problem->FullCost(sol->p)) << "step " << t;
            // 0 to 5 commit and 6 to 15 undo. Some values then do more: 1 and 2 copy, 3 goes
            // through the text form, 4 moves to the bare solution, 5 leaves it, 6 starts over. The
            // extra conditions on t make the rarer moves rarer still.
            const unsigned what = gen() % 16;
            if (what == 0) {
                // Once more without commit or undo: builds on p as it stands.
                problem->GetNeighbor(*sol, 1.0f);
                ASSERT_EQ(sol->newcost, problem->FullCost(sol->p)) << "step " << t;
                sol->oldcost = sol->newcost;  // what this permutation costs
            }
            if (what < 6)
                problem->UpdateSolution(*sol);
            else
                problem->ResetSolution(*sol);
            // Asked again after the commit or undo, before the solution is handed on, so that an
            // error is blamed on the step and not on the copy that follows.
            ASSERT_EQ(sol->newcost, problem->FullCost(sol->p)) << "step " << t;
            if (what == 1 || what == 2) {
                // A new best, and sometimes the walk goes on from it.
                problem->Copy(*sol, *other);
                if (what == 2)
                    std::swap(sol, other);
            } else if (what == 3) {
                // The text holds the size, the permutation, the positions and the costs, and no
                // rows. What the receiving solution had kept for its former order must not be used
                // for the new one.
                std::stringstream form;
                problem->OutputSolution(form, *sol);
                ASSERT_NE(problem->InputSolution(form, *other), 0);
                std::swap(sol, other);
            } else if (what == 4 && t % 7 == 0) {
                bare.Copy(*sol);
                sol = &bare;
            } else if (what == 5 && sol == &bare) {
                // Brings the walk back to the two solutions made by CreateSolution and sets both
                // pointers afresh, whatever exchanges came before.
                problem->Copy(bare, *first);
                sol = first.get();
                other = second.get();
            } else if (what == 6 && t % 5 == 0) {
                problem->GetInitialSolution(*sol);  // the walk starts over
            }
        }
        problem->SetFullEvaluation(false);
    }
}

// The rows belong to an instance: after another instance of the same size
// has been loaded, an old solution's proposals must be costed on the new
// matrices.
TEST_F(QAPProblemTest, CachedRowsFollowAReloadOfTheSameSize)
{
    Load(WriteInstance("one.dat", RandomAsymmetric(20, 1)));
    auto sol = NewSolution();
    problem->GetInitialSolution(*sol);
    init_rand(3);
    // Fills the kept rows from the first instance and moves the order away from the identity, so
    // that there is something outdated when the second one is loaded.
    for (int t = 0; t < 300; t++) {
        problem->GetNeighbor(*sol, 1.0f);
        if (t % 2)
            problem->UpdateSolution(*sol);
        else
            problem->ResetSolution(*sol);
    }
    Load(WriteInstance("two.dat", RandomAsymmetric(20, 2)));
    // The stored costs belong to the old matrices and are set anew by hand. PermutationChanged is
    // deliberately not called: the order is unchanged, and the reload alone must make the old rows
    // invalid.
    sol->oldcost = sol->newcost = problem->FullCost(sol->p);
    for (int t = 0; t < 300; t++) {
        problem->GetNeighbor(*sol, 1.0f);
        ASSERT_EQ(sol->newcost, problem->FullCost(sol->p)) << "step " << t;
        if (t % 2)
            problem->UpdateSolution(*sol);
        else
            problem->ResetSolution(*sol);
    }
}

// A permutation set by hand, announced by PermutationChanged, is costed
// from its new order.
TEST_F(QAPProblemTest, PermutationWrittenByHandIsFollowedAfterItIsAnnounced)
{
    for (bool symmetric : {false, true}) {
        Load(WriteInstance("hand.dat", WithSymmetry(17, 4, symmetric, symmetric)));
        auto sol = NewSolution();
        problem->GetInitialSolution(*sol);
        init_rand(8);
        // Fifty commits take the kept rows through many changes of order before the permutation is
        // replaced from outside.
        for (int t = 0; t < 50; t++) {
            problem->GetNeighbor(*sol, 1.0f);
            problem->UpdateSolution(*sol);
        }
        std::vector<int> p = Identity(17);
        std::mt19937 gen(8);
        std::shuffle(p.begin(), p.end(), gen);
        std::copy(p.begin(), p.end(), sol->p);
        // Writing the entries directly updates neither cost, and later proposals add their
        // difference to the stored one, so both costs must be made to fit the new order first.
        sol->oldcost = sol->newcost = problem->FullCost(sol->p);
        // Without this call the rows would still stand in the order of the last commit, and the
        // next differences would be worked out from them.
        sol->PermutationChanged();
        for (int t = 0; t < 200; t++) {
            problem->GetNeighbor(*sol, 1.0f);
            ASSERT_EQ(sol->newcost, problem->FullCost(sol->p)) << "step " << t;
            problem->UpdateSolution(*sol);
        }
    }
}

// Costs of about +1e9 and -1e9: a swap changes the cost by more than the
// 32-bit range, yet every cost is within it.
TEST_F(QAPProblemTest, SwapDifferencesBeyondThirtyTwoBits)
{
    const int big = 1000000000;
    struct Case { Matrix a, b; int identity, swapped; };
    // In the first case only A[0][1] = 1 counts: it meets B[0][1] = big under the identity and
    // B[1][0] = -big after the swap. In the others A[0][0] meets B[0][0] and then B[1][1]. One
    // swap thus changes the cost by 2000000000 each way.
    const Case cases[] = {
        {{{0, 1}, {0, 0}}, {{0, big}, {-big, 0}}, big, -big},  // neither symmetric
        {{{1, 0}, {0, 0}}, {{big, 0}, {0, -big}}, big, -big},  // both symmetric
        {{{1, 0}, {0, 0}}, {{big, 1}, {0, -big}}, big, -big},  // only A symmetric
        {{{1, 1}, {0, 0}}, {{big, 0}, {0, -big}}, big, -big},  // only B symmetric
    };
    for (const Case& c : cases) {
        Load(WriteFile("big.dat", InstanceText(c.a, c.b)));
        auto sol = NewSolution();
        problem->GetInitialSolution(*sol);
        EXPECT_EQ(sol->newcost, c.identity);
        init_rand(9);
        int swaps = 0;
        // Each swap is committed, so the walk goes back and forth between the two orders and tests
        // the difference in both directions.
        for (int t = 0; t < 40; t++) {
            problem->GetNeighbor(*sol, 1.0f);
            ASSERT_EQ(sol->newcost, problem->FullCost(sol->p)) << "step " << t;
            if (sol->i != sol->j) {
                swaps++;
                // With two positions there are just two orders, and the first entry tells them
                // apart.
                EXPECT_EQ(sol->newcost, sol->p[0] == 0 ? c.identity : c.swapped);
            }
            problem->UpdateSolution(*sol);
        }
        // Guards against passing on null moves alone, in which case the cost check inside the
        // condition would not have run.
        EXPECT_GT(swaps, 0);
    }
}

}  // namespace
