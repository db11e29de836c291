// Trace output: resource files and what one event prints from them.
//
// Every case writes its resource file into a fresh temporary directory,
// builds a trace object for the block "Blk", registers the same variables,
// raises one event and compares standard output and standard error exactly.
#include "SA_Output.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A directory of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the generated name into its argument, so the template is a writable
        // array. The returned pointer refers to this array and is copied into path_ before the
        // array goes.
        char tmpl[] = "/tmp/quenchel_output_XXXXXX";
        const char* p = mkdtemp(tmpl);
        EXPECT_NE(p, nullptr);
        path_ = p != nullptr ? p : "/tmp";
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    // A copy would share the directory, and the first destructor would delete it under the other
    // object.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Write(const std::string& name, const std::string& text) const
    {
        std::string file = path_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is written out
        // before the caller opens the file. Binary mode keeps the line breaks as they are, and a
        // second Write with the same name replaces the contents.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// How the owner sets its trace object up after construction.
enum Setup {
    SCHEDULER,  // EnableLevelNumbers(0), EnableIdentifier(1): header on
    DERIVED,    // the same, then SetOutputLevel(10): header off
    LEVELS,     // DERIVED, then EnableLevelNumbers(1)
    RAW,        // nothing at all after construction
};

// The variables every case registers: number, type and value.
struct Vars {
    // The values bring out the print rules: six significant digits turn f into 3.14159, tiny into
    // 1e-07 and big into 1.23457e+06, whole loses its decimals and prints 5, l needs more than 32
    // bits, and byte must appear as the number 200, not as a character.
    int i = 7;
    float f = 3.14159265f;
    double dbl = 2.718281828459045;
    long l = -123456789012L;
    char s[16] = "hello";
    unsigned char byte = 200;
    unsigned long counter = 42;
    float tiny = 1e-7f;
    float big = 1234567.0f;
    double whole = 5.0;

    // The trace object is given addresses, not values, and reads them when an event prints. The
    // Vars object therefore has to live as long as events are raised.
    void Register(SA_Output& out)
    {
        out.AddVariable(1, SA_INT, &i);
        out.AddVariable(2, SA_FLOAT, &f);
        out.AddVariable(3, SA_DOUBLE, &dbl);
        out.AddVariable(4, SA_LONG, &l);
        out.AddVariable(5, SA_STRING, s);
        out.AddVariable(6, SA_BYTE, &byte);
        out.AddVariable(7, SA_LONG, &counter);
        out.AddVariable(8, SA_FLOAT, &tiny);
        out.AddVariable(9, SA_FLOAT, &big);
        out.AddVariable(10, SA_DOUBLE, &whole);
    }
};

// Brings a new trace object into the state its owner would leave it in. The order matters:
// SetOutputLevel(10) switches the header off, so it has to come after EnableIdentifier(1), which
// switches it on. Level separators are on after construction, which is why RAW prints them and
// LEVELS has to switch them on again.
void Prepare(SA_Output& out, Setup setup)
{
    if (setup == RAW)
        return;
    out.EnableLevelNumbers(0);
    out.EnableIdentifier(1);
    if (setup != SCHEDULER)
        out.SetOutputLevel(10);
    if (setup == LEVELS)
        out.EnableLevelNumbers(1);
}

using Event = void (SA_Output::*)();

struct Case {
    const char* name;
    const char* file;  // resource file text; null: no file at all
    Setup setup;
    int level;         // SetOutputLevel after the set-up, 0 for none
    Event event;
    const char* out;
    const char* err;   // "@" stands for the resource file's path
};

// The search goes on behind the inserted path, so an @ inside the path itself is not replaced
// again.
std::string Expand(const char* text, const std::string& path)
{
    std::string s = text;
    for (std::size_t p = s.find('@'); p != std::string::npos; p = s.find('@', p + path.size()))
        s.replace(p, 1, path);
    return s;
}

// Lines of 398, 399 and 400 characters, the lengths around the two limits checked in the
// LineLimits test.
const std::string LONG_398(398, 'x');
const std::string LONG_399(399, 'x');
const std::string LONG_400(400, 'x');

// The text behind a level number keeps its leading blank, hence the blank that starts the printed
// lines. In the first entry levels 2 and 1 are read, printed as 1 and 2, and #2 and #1 become
// 3.14159 and 7. A # is a reference when a number follows, blanks allowed in between, and that
// number ends at a blank or at the end of the line; "#1," therefore stays text.
const Case CASES[] = {
    {"levels are printed in rising order",
     "Blk\nSA_OUT_INIT\n2 second #1\n1 first #2\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " first 3.14159\n second 7\n", ""},
    {"equal levels keep the file order",
     "Blk\nSA_OUT_INIT\n1 a\n2 b\n1 c\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " a\n c\n b\n", ""},
    {"level 11 is above the default level 10",
     "Blk\nSA_OUT_ACC\n1 low\n11 high\n10 ten\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputAccept, " low\n ten\n", ""},
    {"level 20 prints level 11, header stays off",
     "Blk\nSA_OUT_ACC\n1 low\n11 high\n21 higher\nBlk END\n",
     DERIVED, 20, &SA_Output::OutputAccept, " low\n high\n", ""},
    {"level 20 prints level 11, header stays on",
     "Blk\nSA_OUT_ACC\n1 low\n11 high\nBlk END\n",
     SCHEDULER, 20, &SA_Output::OutputAccept, "Blk OUTPUT:\n low\n high\n", ""},
    {"no header when the first fragment is above the level",
     "Blk\nSA_OUT_ACC\n11 high\nBlk END\n",
     SCHEDULER, 0, &SA_Output::OutputAccept, "", ""},
    {"scheduler set-up prints the header",
     "Blk\nSA_OUT_EQUIYES\n1 T=#2\nBlk END\n",
     SCHEDULER, 0, &SA_Output::OutputEquiYes, "Blk OUTPUT:\n T=3.14159\n", ""},
    {"derived set-up switches the header off",
     "Blk\nSA_OUT_EQUIYES\n1 T=#2\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputEquiYes, " T=3.14159\n", ""},
    {"without any set-up: header off after the block, separators on",
     "Blk\nSA_OUT_EQUIYES\n1 T=#2\nBlk END\n",
     RAW, 0, &SA_Output::OutputEquiYes, "OUTPUTLEVEL(1)\n T=3.14159\n", ""},
    {"level separators",
     "Blk\nSA_OUT_N\n1 a\n1 b #1\n3 c\n2 d\nBlk END\n",
     LEVELS, 0, &SA_Output::OutputNeighbor,
     "OUTPUTLEVEL(1)\n a\n b 7\nOUTPUTLEVEL(2)\n d\nOUTPUTLEVEL(3)\n c\n", ""},
    {"number followed by a comma is literal text",
     "Blk\nSA_OUT_INIT\n1 x=#1, y=#1;\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " x=#1, y=#1;\n", ""},
    {"blanks between # and the number",
     "Blk\nSA_OUT_INIT\n1 v=#  2 end\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " v=3.14159 end\n", ""},
    {"# without a number is text",
     "Blk\nSA_OUT_INIT\n1 #a # ## #\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " #a # ## #\n", ""},
    {"adjacent references and a reference ending the line",
     "Blk\nSA_OUT_INIT\n1 ##1 #1 #5\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " #7 7 hello\n", ""},
    {"level glued to a # is no level line",
     "Blk\nSA_OUT_INIT\n1#1 x\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, "", ""},
    {"line of only the level number prints an empty line",
     "Blk\nSA_OUT_INIT\n1\n  2 indented\n3 \nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, "\n indented\n \n", ""},
    {"level 0, letters and glued numbers are ignored",
     "Blk\nSA_OUT_INIT\n0 zero\nabc\n12abc\n-1 neg\n\n   \n1 one\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " one\n", ""},
    {"event keyword with a trailing blank is not recognised",
     "Blk\nSA_OUT_INIT\n1 init\nSA_OUT_ACC \n1 still init\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " init\n still init\n", ""},
    {"... and the event it names stays empty",
     "Blk\nSA_OUT_INIT\n1 init\nSA_OUT_ACC \n1 still init\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputAccept, "", ""},
    {"keywords are case-sensitive",
     "Blk\nSA_OUT_INIT\n1 init\nsa_out_acc\n1 more\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " init\n more\n", ""},
    {"an event selected twice accumulates",
     "Blk\nSA_OUT_DT\n2 b\nSA_OUT_INIT\n1 x\nSA_OUT_DT\n1 a\n2 c\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputDecrT, " a\n b\n c\n", ""},
    {"level lines before the first event line are dropped",
     "Blk\n1 nowhere\nSA_OUT_INIT\n1 init\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " init\n", ""},
    {"only the first of two blocks is read",
     "Blk\nSA_OUT_INIT\n1 first\nBlk END\nBlk\nSA_OUT_INIT\n1 second\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " first\n", ""},
    {"other blocks and comments are skipped",
     "# comment\nBlkX\nSA_OUT_INIT\n1 other\nBlkX END\nBlk \nSA_OUT_INIT\n1 blank\n"
     " Blk\nBlk\nSA_OUT_INIT\n1 mine\nBlk END\nSA_OUT_INIT\n1 after\n",
     DERIVED, 0, &SA_Output::OutputInit, " mine\n", ""},
    {"missing block",
     "Other\nSA_OUT_INIT\n1 x\nOther END\n",
     SCHEDULER, 0, &SA_Output::OutputInit, "",
     "SA_Output::SA_Output -> No block specified by (Blk) in file (@)\n"},
    {"empty file",
     "", SCHEDULER, 0, &SA_Output::OutputInit, "",
     "SA_Output::SA_Output -> No block specified by (Blk) in file (@)\n"},
    {"missing END keeps the fragments read",
     "Blk\nSA_OUT_INIT\n1 kept #1\n",
     DERIVED, 0, &SA_Output::OutputInit, " kept 7\n",
     "SA_Output::SA_Output() -> WARNING: Parsing of resourcefile \"@\" was terminated by EOF "
     "and not by keyword \"Blk END\" \n\n"},
    {"END with a trailing blank is no end line",
     "Blk\nSA_OUT_INIT\n1 kept\nBlk END \n",
     DERIVED, 0, &SA_Output::OutputInit, " kept\n",
     "SA_Output::SA_Output() -> WARNING: Parsing of resourcefile \"@\" was terminated by EOF "
     "and not by keyword \"Blk END\" \n\n"},
    {"last line without line break",
     "Blk\nSA_OUT_INIT\n1 kept",
     DERIVED, 0, &SA_Output::OutputInit, " kept\n",
     "SA_Output::SA_Output() -> WARNING: Parsing of resourcefile \"@\" was terminated by EOF "
     "and not by keyword \"Blk END\" 1 kept\n\n"},
    {"end line without line break ends the block",
     "Blk\nSA_OUT_INIT\n1 kept\nBlk END",
     DERIVED, 0, &SA_Output::OutputInit, " kept\n", ""},
    {"unregistered variable prints #??",
     "Blk\nSA_OUT_INIT\n1 u=#99 v=#0 w=#1\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputInit, " u=#?? v=#?? w=7\n", ""},
    {"print format of every type",
     "Blk\nSA_OUT_FROZYES\n1 #1 #2 #3 #4 #5 #6 #7 #8 #9 #10\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputFrozenYes,
     " 7 3.14159 2.71828 -123456789012 hello 200 42 1e-07 1.23457e+06 5\n", ""},
    {"references in falling order",
     "Blk\nSA_OUT_FROZNO\n1 #5 #3 #1\n1 #4\nBlk END\n",
     DERIVED, 0, &SA_Output::OutputFrozenNo, " hello 2.71828 7\n -123456789012\n", ""},
    {"no file at all",
     nullptr, SCHEDULER, 0, &SA_Output::OutputInit, "",
     "SA_Output::SA_Output -> cannot open file (@)\n"},
};

class OutputCase : public testing::TestWithParam<Case> {};

TEST_P(OutputCase, PrintsExactly)
{
    const Case& c = GetParam();
    TempDir dir;
    // A null text means that nothing is written, and the constructor gets the path of a file that
    // does not exist.
    std::string path = c.file != nullptr ? dir.Write("SA_Output.rsc", c.file) : dir.Path("missing.rsc");

    // Declared before out, so the variables are still there when the trace object is destroyed.
    Vars vars;
    // The constructor reads the resource file and reports problems at once, so standard error is
    // captured from before construction to the end of the set-up.
    testing::internal::CaptureStderr();
    SA_Output out("Blk", path.c_str());
    Prepare(out, c.setup);
    vars.Register(out);
    // Has to follow Prepare, whose own SetOutputLevel(10) would overwrite it. A 0 leaves the level
    // of the set-up in force.
    if (c.level != 0)
        out.SetOutputLevel(c.level);
    std::string err = testing::internal::GetCapturedStderr();

    testing::internal::CaptureStdout();
    (out.*c.event)();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(err, Expand(c.err, path));
}

// googletest wants unique names without blanks or punctuation. The index makes them unique and the
// other characters are dropped: entry 9 becomes case9_levelseparators. The cast is needed because
// isalnum is undefined for negative char values.
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string name = "case" + std::to_string(info.index) + "_";
    for (const char* p = info.param.name; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(ResourceFiles, OutputCase, testing::ValuesIn(CASES), CaseName);

// Builds a trace object for `id` from `text` with the derived set-up and
// the standard variables.
struct Traced {
    // The members are built in the order of their declaration, out before vars, so the
    // registration waits for the body, where both exist.
    Traced(const TempDir& dir, const char* id, const std::string& text)
        : out(id, dir.Write("SA_Output.rsc", text).c_str())
    {
        Prepare(out, DERIVED);
        vars.Register(out);
    }
    SA_Output out;
    Vars vars;
};

}  // namespace

TEST(SA_Output, NamesTableHoldsTheKeywordsInValueOrder)
{
    // The comparison goes by text and by position: two keywords swapped in the table would fail
    // although both are present.
    const char* expected[] = {"SA_OUT_INIT",    "SA_OUT_N",      "SA_OUT_CDNEG",  "SA_OUT_CDPOS",
                              "SA_OUT_ACC",     "SA_OUT_NOTACC", "SA_OUT_EQUIYES", "SA_OUT_EQUINO",
                              "SA_OUT_DT",      "SA_OUT_FROZYES", "SA_OUT_FROZNO"};
    for (int k = 0; k < 11; ++k)
        EXPECT_STREQ(SA_OUTPUT_FCTTYPE_NAMES[k], expected[k]) << k;
}

TEST(SA_Output, EachEventPrintsOnlyItsOwnLines)
{
    // Listed in the order of SA_OUTPUT_FCTTYPE_NAMES, so index k means the same event in both. The
    // text gives each of the eleven events one line with its own number; an operation that printed
    // another event's lines would show a wrong or an extra number.
    const Event events[11] = {&SA_Output::OutputInit,      &SA_Output::OutputNeighbor,
                              &SA_Output::OutputCostDiffNeg, &SA_Output::OutputCostDiffPos,
                              &SA_Output::OutputAccept,    &SA_Output::OutputNotAccept,
                              &SA_Output::OutputEquiYes,   &SA_Output::OutputEquiNo,
                              &SA_Output::OutputDecrT,     &SA_Output::OutputFrozenYes,
                              &SA_Output::OutputFrozenNo};
    std::string text = "Blk\n";
    for (int k = 0; k < 11; ++k)
        text += std::string(SA_OUTPUT_FCTTYPE_NAMES[k]) + "\n1 event " + std::to_string(k) + "\n";
    text += "Blk END\n";
    TempDir dir;
    Traced t(dir, "Blk", text);
    for (int k = 0; k < 11; ++k) {
        const Event event = events[k];
        testing::internal::CaptureStdout();
        (t.out.*event)();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), " event " + std::to_string(k) + "\n") << k;
    }
}

TEST(SA_Output, ChainPrintsFromItsRoot)
{
    TempDir dir;
    const std::string text =
        "Base\nSA_OUT_ACC\n1 base #1\nBase END\n"
        "Mid\nSA_OUT_ACC\n1 mid #1\nSA_OUT_N\n1 mid only\nMid END\n"
        "Top\nSA_OUT_ACC\n1 top #1\nTop END\n";
    std::string path = dir.Write("SA_Output.rsc", text);

    SA_Output base("Base", path.c_str());
    base.EnableLevelNumbers(0);
    base.EnableIdentifier(1);  // the root keeps its header, like the scheduler base
    SA_Output mid("Mid", path.c_str());
    Prepare(mid, DERIVED);
    SA_Output top("Top", path.c_str());
    Prepare(top, DERIVED);
    // Each object registers number 1 with its own value, so #1 must be looked up in the object
    // that owns the line, giving 1, 2 and 3.
    int bv = 1, mv = 2, tv = 3;
    base.AddVariable(1, SA_INT, &bv);
    mid.AddVariable(1, SA_INT, &mv);
    top.AddVariable(1, SA_INT, &tv);
    // The links lead from top to mid to base, and an object lets its predecessor print before
    // itself, so the lines come out base first.
    mid.SetPreviousOutput(&base);
    top.SetPreviousOutput(&mid);

    testing::internal::CaptureStdout();
    top.OutputAccept();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Base OUTPUT:\n base 1\n mid 2\n top 3\n");

    testing::internal::CaptureStdout();
    // The base has no lines for this event, so its header stays away too, although it is switched
    // on.
    top.OutputNeighbor();  // only the middle object has lines for it
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " mid only\n");

    testing::internal::CaptureStdout();
    mid.OutputAccept();  // the chain ends at the object raised
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Base OUTPUT:\n base 1\n mid 2\n");

    // A null link ends the chain at top again, so the other two no longer print.
    top.SetPreviousOutput(nullptr);
    testing::internal::CaptureStdout();
    top.OutputAccept();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " top 3\n");
}

TEST(SA_Output, ChainFollowsOverriddenEventOperations)
{
    // Counts the calls of one event operation before passing them on. Both blocks are empty, so
    // nothing is printed; the count shows that the predecessor is still called through its virtual
    // function and not skipped for lack of text.
    struct Counting : SA_Output {
        using SA_Output::SA_Output;
        void OutputAccept() override
        {
            ++calls;
            SA_Output::OutputAccept();
        }
        int calls = 0;
    };
    TempDir dir;
    std::string path = dir.Write("SA_Output.rsc", "B\nB END\nT\nT END\n");
    Counting base("B", path.c_str());
    SA_Output top("T", path.c_str());
    top.SetPreviousOutput(&base);
    top.OutputAccept();
    top.OutputAccept();
    EXPECT_EQ(base.calls, 2);
}

TEST(SA_Output, StringVariableShowsTheCurrentText)
{
    TempDir dir;
    Traced t(dir, "Blk", "Blk\nSA_OUT_INIT\n1 [#5]\nBlk END\n");
    // Changed after the registration: the event has to show the text that s holds when it prints.
    // The eight bytes fit into the 16 of the array.
    std::strcpy(t.vars.s, "changed");
    testing::internal::CaptureStdout();
    t.out.OutputInit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " [#5]\n");  // ']' ends no number

    // Writes the same file again; t has already read its block in its constructor. The blank ends
    // the number and is printed as well.
    Traced u(dir, "Blk", "Blk\nSA_OUT_INIT\n1 [#5 ]\nBlk END\n");
    std::strcpy(u.vars.s, "changed");
    testing::internal::CaptureStdout();
    u.out.OutputInit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " [changed ]\n");
}

TEST(SA_Output, VariablesMayBeRegisteredAfterTheFileIsRead)
{
    TempDir dir;
    std::string path = dir.Write("SA_Output.rsc", "Blk\nSA_OUT_INIT\n1 v=#12\nBlk END\n");
    SA_Output out("Blk", path.c_str());
    // Level separators are on after construction and would add an OUTPUTLEVEL(1) line; the header
    // is already off once the block has been read.
    out.EnableLevelNumbers(0);
    testing::internal::CaptureStdout();
    out.OutputInit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " v=#??\n");
    int v = 99;
    out.AddVariable(12, SA_INT, &v);
    testing::internal::CaptureStdout();
    out.OutputInit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " v=99\n");
}

TEST(SA_Output, SecondRegistrationWarnsAndKeepsBoth)
{
    TempDir dir;
    std::string path = dir.Write("SA_Output.rsc", "Blk\nSA_OUT_INIT\n1 #3\nBlk END\n");
    SA_Output out("Blk", path.c_str());
    out.EnableLevelNumbers(0);
    int first = 1, second = 2;
    testing::internal::CaptureStderr();
    out.AddVariable(3, SA_INT, &first);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    // The second registration warns, but the lookup still finds the first entry, so #3 prints 1
    // and not 2.
    out.AddVariable(3, SA_INT, &second);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SA_Output::AddVariable -> WARNING adding variable number 3 which does already exists!\n");
    testing::internal::CaptureStdout();
    out.OutputInit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " 1\n");
}

TEST(SA_Output, NegativeVariableNumberIsRefusedByTheList)
{
    TempDir dir;
    std::string path = dir.Write("SA_Output.rsc", "Blk\nBlk END\n");
    SA_Output out("Blk", path.c_str());
    int v = 0;
    testing::internal::CaptureStderr();
    // AddVariable first looks the number up, to detect a duplicate, and then inserts it. The list
    // refuses both steps, which gives two messages in this order.
    out.AddVariable(-2, SA_INT, &v);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TIntKeyList::get -> negative key encountered (-2)\n"
              "TIntKeyList::ins -> negative key encountered (-2)\n");
}

TEST(SA_Output, TypeWithoutPrintingRulePrintsLikeAnUnknownNumber)
{
    TempDir dir;
    Traced t(dir, "Blk", "Blk\nSA_OUT_INIT\n1 #20\nBlk END\n");
    int v = 5;
    t.out.AddVariable(20, NO_SA_OUTPUT_VARTYPE, &v);
    testing::internal::CaptureStdout();
    t.out.OutputInit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " #??\n");
}

TEST(SA_Output, LineLimits)
{
    struct Limit {
        std::string text;
        std::string out;
        bool no_block;
        bool eof_warning;
    };
    // substr(2) drops two characters and the "1 " in front restores them, so the line is again 398
    // or 399 long. An overlong line works like the end of the file: lines read before it are kept,
    // those after it are lost, and the matching message appears, no block while searching, the
    // missing end line inside the block.
    const Limit limits[] = {
        // While searching: 399 characters are fine, 400 end the search.
        {LONG_399 + "\nBlk\nSA_OUT_INIT\n1 a\nBlk END\n", " a\n", false, false},
        {LONG_400 + "\nBlk\nSA_OUT_INIT\n1 a\nBlk END\n", "", true, false},
        // Inside the block: 398 characters are fine, 399 end the block.
        {"Blk\nSA_OUT_INIT\n1 a\n1 " + LONG_398.substr(2) + "\n1 b\nBlk END\n",
         " a\n " + LONG_398.substr(2) + "\n b\n", false, false},
        {"Blk\nSA_OUT_INIT\n1 a\n1 " + LONG_399.substr(2) + "\n1 b\nBlk END\n", " a\n", false, true},
    };
    for (const Limit& l : limits) {
        TempDir dir;
        std::string path = dir.Write("SA_Output.rsc", l.text);
        testing::internal::CaptureStderr();
        SA_Output out("Blk", path.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        out.EnableLevelNumbers(0);
        testing::internal::CaptureStdout();
        out.OutputInit();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), l.out);
        // Stays empty for the two cases within the limits, which checks that nothing is reported
        // for them.
        std::string expected;
        if (l.no_block)
            expected = "SA_Output::SA_Output -> No block specified by (Blk) in file (" + path + ")\n";
        if (l.eof_warning)
            expected = "SA_Output::SA_Output() -> WARNING: Parsing of resourcefile \"" + path +
                       "\" was terminated by EOF and not by keyword \"Blk END\" \n\n";
        EXPECT_EQ(err, expected);
    }
}

TEST(SA_Output, EachConstructionReportsAMissingBlock)
{
    TempDir dir;
    std::string path = dir.Write("SA_Output.rsc", "Other\nOther END\n");
    const std::string message = "SA_Output::SA_Output -> No block specified by (Blk) in file (" + path + ")\n";
    // One capture spans both constructions: the message has to appear twice, not once for the
    // file.
    testing::internal::CaptureStderr();
    {
        SA_Output a("Blk", path.c_str());
        SA_Output b("Blk", path.c_str());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message + message);
}

TEST(SA_Output, SwitchesTakeEffectAtTheNextEvent)
{
    TempDir dir;
    Traced t(dir, "Blk", "Blk\nSA_OUT_INIT\n1 one\n5 five\nBlk END\n");
    // Prints from the same object each time, so each result depends on all the switches set so
    // far.
    auto print = [&t] {
        testing::internal::CaptureStdout();
        t.out.OutputInit();
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(print(), " one\n five\n");
    // Level 4 hides the line of level 5 but does not remove it: it is back at level 11.
    t.out.SetOutputLevel(4);
    EXPECT_EQ(print(), " one\n");
    t.out.EnableIdentifier(7);
    EXPECT_EQ(print(), "Blk OUTPUT:\n one\n");
    t.out.SetOutputLevel(0);  // nothing printable: no header either
    EXPECT_EQ(print(), "");
    t.out.SetOutputLevel(11);  // header was switched off by the level 0
    t.out.EnableLevelNumbers(3);
    EXPECT_EQ(print(), "OUTPUTLEVEL(1)\n one\nOUTPUTLEVEL(5)\n five\n");
    t.out.EnableLevelNumbers(0);
    t.out.EnableIdentifier(1);
    t.out.SetOutputLevel(11);  // above 10: the header stays on
    EXPECT_EQ(print(), "Blk OUTPUT:\n one\n five\n");
}
