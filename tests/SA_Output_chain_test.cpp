// Trace chains whose events have nothing to print are skipped without a
// call per object; the skip must follow every change of the chain.
#include "SA_Output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

class ChainTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/quenchel_chain_XXXXXX";
        const char* p = mkdtemp(tmpl);
        ASSERT_NE(p, nullptr);
        dir = p;
        rsc = dir + "/SA_Output.rsc";
        std::ofstream(rsc) << "Silent\nSilent END\n"
                           << "Loud\nSA_OUT_ACC\n1 loud accept\nSA_OUT_N\n1 loud neighbour\n"
                           << "Loud END\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A trace object set up like those of the derived classes (no header).
    std::unique_ptr<SA_Output> Make(const char* id)
    {
        std::unique_ptr<SA_Output> o(new SA_Output(id, rsc.c_str()));
        o->EnableLevelNumbers(0);
        o->SetOutputLevel(10);
        return o;
    }

    static std::string Accept(SA_Output& o)
    {
        testing::internal::CaptureStdout();
        o.OutputAccept();
        return testing::internal::GetCapturedStdout();
    }

    std::string dir;
    std::string rsc;
};

TEST_F(ChainTest, LinkingAPredecessorWithTextAfterSilentEvents)
{
    auto top = Make("Silent");
    auto loud = Make("Loud");
    EXPECT_EQ(Accept(*top), "");
    EXPECT_EQ(Accept(*top), "");
    top->SetPreviousOutput(loud.get());
    EXPECT_EQ(Accept(*top), " loud accept\n");
    top->SetPreviousOutput(nullptr);
    EXPECT_EQ(Accept(*top), "");
}

TEST_F(ChainTest, ChangeFurtherDownTheChainReachesTheTop)
{
    auto top = Make("Silent");
    auto mid = Make("Silent");
    auto loud = Make("Loud");
    top->SetPreviousOutput(mid.get());
    EXPECT_EQ(Accept(*top), "");
    // Only the middle object's link changes; the top object's answer must
    // not be the one it found before.
    mid->SetPreviousOutput(loud.get());
    EXPECT_EQ(Accept(*top), " loud accept\n");
    testing::internal::CaptureStdout();
    top->OutputNeighbor();
    top->OutputNotAccept();  // no object has text for it
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " loud neighbour\n");
    mid->SetPreviousOutput(nullptr);
    EXPECT_EQ(Accept(*top), "");
}

TEST_F(ChainTest, PredecessorReplacedByAFreshObject)
{
    auto top = Make("Silent");
    auto first = Make("Silent");
    top->SetPreviousOutput(first.get());
    EXPECT_EQ(Accept(*top), "");
    // The old predecessor goes, and the new one is linked only afterwards,
    // as when a solver replaces its scheduler.
    first.reset();
    auto second = Make("Loud");
    top->SetPreviousOutput(second.get());
    EXPECT_EQ(Accept(*top), " loud accept\n");
}

TEST_F(ChainTest, DerivedObjectDeepInASilentChainIsStillCalled)
{
    struct Counting : SA_Output {
        using SA_Output::SA_Output;
        void OutputNotAccept() override
        {
            ++calls;
            SA_Output::OutputNotAccept();
        }
        int calls = 0;
    };
    Counting base("Silent", rsc.c_str());
    auto mid = Make("Silent");
    auto top = Make("Silent");
    mid->SetPreviousOutput(&base);
    top->SetPreviousOutput(mid.get());
    for (int k = 0; k < 3; k++)
        top->OutputNotAccept();
    EXPECT_EQ(base.calls, 3);
}

// What a loop asks once before it leaves events out.
TEST_F(ChainTest, EventSilentFollowsTheChain)
{
    auto top = Make("Silent");
    auto loud = Make("Loud");
    for (int k = 0; k < NO_SA_OUTPUT_FCTTYPE; k++)
        EXPECT_TRUE(top->EventSilent(static_cast<SA_OUTPUT_FCTTYPE>(k))) << k;
    top->SetPreviousOutput(loud.get());
    for (int k = 0; k < NO_SA_OUTPUT_FCTTYPE; k++) {
        const bool loud_kind = k == SA_OUT_ACC || k == SA_OUT_N;
        EXPECT_EQ(top->EventSilent(static_cast<SA_OUTPUT_FCTTYPE>(k)), !loud_kind) << k;
    }
    EXPECT_FALSE(top->EventSilent(NO_SA_OUTPUT_FCTTYPE));
    top->SetPreviousOutput(nullptr);
    EXPECT_TRUE(top->EventSilent(SA_OUT_ACC));

    // An object of a derived class, at either end of the chain, may do
    // more than print: never silent.
    struct Derived : SA_Output {
        using SA_Output::SA_Output;
    };
    Derived derived("Silent", rsc.c_str());
    EXPECT_FALSE(derived.EventSilent(SA_OUT_EQUINO));
    top->SetPreviousOutput(&derived);
    EXPECT_FALSE(top->EventSilent(SA_OUT_EQUINO));
}

}  // namespace
