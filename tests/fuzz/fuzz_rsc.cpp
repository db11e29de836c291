// Fuzz target: the trace resource file parser, with variables of every type
// registered and every event raised.
#include <cstdint>
#include <cstddef>

#include "SA_Output.h"
#include "fuzz_util.h"

// One input file serves both outputs, each under its own class name. Events are raised on derived
// alone; base takes part only through the link between them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Registration takes addresses, so these variables must outlive both outputs; static storage
    // ensures that.
    static int i_value = 42;
    static long l_value = -7;
    static float f_value = 3.5f;
    static double d_value = 1e-3;
    static char s_value[] = "text";
    static unsigned char b_value = 200;

    std::string path = fuzz::WriteInput("SA_Output.rsc", data, size);
    // Declared before the outputs, so it is destroyed after them and their destructors run
    // silenced too.
    fuzz::SilenceStreams quiet;

    SA_Output base("SA_Scheduler", path.c_str());
    base.EnableLevelNumbers(1);
    base.EnableIdentifier(1);
    base.SetOutputLevel(20);
    base.AddVariable(1, SA_INT, &i_value);
    base.AddVariable(2, SA_LONG, &l_value);

    SA_Output derived("SA_Solver", path.c_str());
    derived.SetOutputLevel(1000);
    derived.AddVariable(1, SA_FLOAT, &f_value);
    derived.AddVariable(2, SA_DOUBLE, &d_value);
    derived.AddVariable(3, SA_STRING, s_value);
    derived.AddVariable(4, SA_BYTE, &b_value);
    derived.AddVariable(4, SA_INT, &i_value);  // a second registration is allowed
    // base is declared first and so destroyed last: the pointer given here stays valid for
    // derived's whole life.
    derived.SetPreviousOutput(&base);

    derived.OutputInit();
    derived.OutputNeighbor();
    derived.OutputCostDiffNeg();
    derived.OutputCostDiffPos();
    derived.OutputAccept();
    derived.OutputNotAccept();
    derived.OutputEquiYes();
    derived.OutputEquiNo();
    derived.OutputDecrT();
    derived.OutputFrozenYes();
    derived.OutputFrozenNo();
    return 0;
}
