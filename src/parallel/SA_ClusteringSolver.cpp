// The clustering solver: MPI start, the cluster hierarchy and its
// communicators, the configuration section, the display, the log fragment,
// the self-test and the dispatch of the algorithms.
#include "SA_ClusteringSolver.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ClusteredRunHooks.h"
#include "ClusteringModel.h"
#include "ConfigTokens.h"
#include "MpiJob.h"
#include "config/AlgorithmTable.h"
#include "config/EnumWords.h"
#include "config/SolverReading.h"
#include "SA_ClusteringScheduler.h"
#include "SA_AartsScheduler.h"
#include "SA_BudgetScheduler.h"
#include "SA_EasyScheduler.h"
#include "SA_Interrupt.h"
#include "SA_Synchronizer.h"
#include "SA_TimeScheduler.h"
#include "parrandom.h"
#include "util_salib.h"

namespace {

const char* const kReader = "SA_ClusteringSolver::ReadConfig";

// The schedules a clustering solver accepts.
const SchedulerEntry<SA_ParScheduler> kSchedulers[] = {
    {"SA_EasyScheduler", MakeScheduler<SA_ParScheduler, SA_EasyScheduler>},
    {"SA_AartsScheduler", MakeScheduler<SA_ParScheduler, SA_AartsScheduler>},
    {"SA_TimeScheduler", MakeScheduler<SA_ParScheduler, SA_TimeScheduler>},
    {"SA_BudgetScheduler", MakeScheduler<SA_ParScheduler, SA_BudgetScheduler>},
};

// Releases a communicator this solver created. MPI does not allow MPI_COMM_NULL or the predefined
// communicators to be freed, so those are left alone. The handle is set to MPI_COMM_NULL in either
// case, so a second call on the same variable does nothing.
void FreeComm(MPI_Comm& comm)
{
    if (comm != MPI_COMM_NULL && comm != MPI_COMM_WORLD && comm != MPI_COMM_SELF)
        MPI_Comm_free(&comm);
    comm = MPI_COMM_NULL;
}

// The words of the settings of the clustered run: "ChooseMove",
// "DistributeSolutionAfterSubchain", "CommunicationMode", "Equilibrium".
const EnumWord<EXCHANGE_MODE> kChooseMoveWords[] = {
    {FIRST, "first", "First", "first"},
    {BEST, "best", "Best", "best"},
    {RANDOM, "random", "Random", "rnd"},
    {BOLTZMANN, "boltzmann", "Boltzmann", "boltz"},
};
// These words share the EXCHANGE_MODE type with ChooseMove but accept a different set: "no" is
// valid here and "first" is not. Within a row come the value, the word accepted in the
// configuration, the text for ShowConfig and the short form for the log.
const EnumWord<EXCHANGE_MODE> kDistributionWords[] = {
    {NO, "no", "no", "no"},
    {RANDOM, "random", "random", "rnd"},
    {BEST, "best", "best", "best"},
    {BOLTZMANN, "boltzmann", "bolzmann", "boltz"},
};
const EnumWord<COMM_MODE> kCommunicationWords[] = {
    {MOVE, "Move", "Move", "Mv"},
    {SOLUTION, "Solution", "Solution", "Sl"},
};
// "Global" selects ASYNC, where the chief decides the end of a subchain for every master of its
// max cluster. "Local" selects NOSYNC, where each master decides for its own cluster.
// MasterEndsSubchain tests this value.
const EnumWord<SYNC_MODE> kEquilibriumWords[] = {
    {ASYNC, "Global", "Global", "Glob"},
    {NOSYNC, "Local", "Local", "Loc"},
};

}  // namespace

// Leaves the object with a complete cluster hierarchy, but without a max cluster: maxcluster stays
// -1 until ReadConfig or the first run sets it. Construction is collective, because StartProcess,
// DefineCluster and the barrier involve the whole job, so every process must construct its solver
// at the same point.
SA_ClusteringSolver::SA_ClusteringSolver(int* argc, char*** argv, SA_Problem& prb)
    : SA_ParSolver(prb),
      saclustsolvoutput("SA_ClusteringSolver", "SA_Output.rsc"),
      choosemovestr{},
      commincluststr{},
      commmodestr{},
      globalequistr{},
      clusteringstr{},
      distribstr{},
      constmovesizestr{},
      processor_name{},
      ncluster(-1),
      maxcluster(-1),
      nproc{},
      me{},
      actual_cluster(0),
      chiefs(MPI_COMM_NULL),
      cluster_group(MPI_GROUP_NULL),
      sync{},
      end_chain{},
      GlobalEquilibrium(ASYNC),
      MinEff(1.1),
      time_trans(0.0),
      time_reset(0.0),
      time_update(0.0),
      mes_comm_time{0.0, 0.0},
      comm_times{},
      move(nullptr),
      StateBuffer(nullptr),
      ConstantSizeMove(0),
      CommunicationMode(SOLUTION),
      ChooseMove(FIRST),
      CommunicateInCluster_fp(nullptr),
      DoDistrSolAfterSubchain(NO),
      BcastFkt(I),
      requested_maxcluster(-1)
{
    // DefineMasters frees masters[i] before it has ever been built for the top level, and BindSync
    // and BindEndChain create their objects only where the pointer is null. Both rely on these
    // empty values, as does the destructor for levels above ncluster.
    for (int i = 0; i < MAXGROUPS; ++i) {
        cluster[i] = MPI_COMM_NULL;
        masters[i] = MPI_COMM_NULL;
        sync[i] = nullptr;
        end_chain[i] = nullptr;
    }

    saclustsolvoutput.EnableLevelNumbers(0);
    saclustsolvoutput.EnableIdentifier(1);
    saclustsolvoutput.SetOutputLevel(10);
    // The variables are registered by address here, before the job's size and the hierarchy are
    // known, so the numbers 1 to 9 must stay matched to the placeholders of the output resource.
    saclustsolvoutput.AddVariable(1, SA_STRING, processor_name);
    saclustsolvoutput.AddVariable(2, SA_INT, &ncluster);
    saclustsolvoutput.AddVariable(3, SA_INT, &maxcluster);
    saclustsolvoutput.AddVariable(4, SA_INT, &actual_cluster);
    saclustsolvoutput.AddVariable(5, SA_DOUBLE, &MinEff);
    saclustsolvoutput.AddVariable(6, SA_DOUBLE, &time_trans);
    saclustsolvoutput.AddVariable(7, SA_DOUBLE, &time_reset);
    saclustsolvoutput.AddVariable(8, SA_DOUBLE, &time_update);
    saclustsolvoutput.AddVariable(9, SA_INT, &ConstantSizeMove);
    saclustsolvoutput.SetPreviousOutput(SA_Solver::GetSolverOutput());

    // The first-come protocol is the default and goes together with the default ChooseMove of
    // FIRST. Choosing a mode that compares costs switches the protocol in
    // ConfigReading::SetChooseMove.
    CommunicateInCluster_fp = &SA_ClusteringSolver::CommunicateInClusterAsyncFirst;

    // StartProcess has to come first, since DefineCluster asks MPI for the size of the job and the
    // rank of this process.
    StartProcess(argc, argv);
    DefineCluster();
    MPI_Barrier(MPI_COMM_WORLD);
}

// This process in the job: MPI started, the size of the job checked, the
// rank, the job's seed and the rank's random stream.
void SA_ClusteringSolver::StartProcess(int* argc, char*** argv)
{
    // MPI can be started only once per process, so a solver built after another one has to reuse
    // the running library. The arguments are read only when MPI still has to be started; JoinJob
    // is needed in both cases.
    if (MpiJob::Initialized()) {
        std::cout << "MPI bereits initialisiert!" << std::endl;
    } else {
        std::cout << "MPI nicht initialisiert! Initialisiere MPI..." << std::endl;
        std::cout << "argc " << *argc << std::endl;
        for (int i = 0; i < *argc; ++i) std::cout << "argv[" << i << "] " << (*argv)[i] << std::endl;
        MpiJob::Start(argc, argv);
        std::cout << "MPI erfolgreich initialisiert!" << std::endl;
    }
    JoinJob("SA_ClusteringSolver", processor_name);
}

SA_ClusteringSolver::~SA_ClusteringSolver()
{
    // MPI itself ends with the program: a later solver section uses it.
    if (MpiJob::Running()) {
        // The communicators are collected, including those the synchronizers use, and checked for
        // messages nobody received while all of them still exist. Freeing comes afterwards, since
        // a freed handle can no longer be queried.
        std::vector<MPI_Comm> comms;
        for (int i = 0; i < MAXGROUPS; ++i) {
            comms.push_back(cluster[i]);
            comms.push_back(masters[i]);
            if (sync[i] != nullptr) comms.push_back(sync[i]->GetComm());
            if (end_chain[i] != nullptr) comms.push_back(end_chain[i]->GetComm());
        }
        comms.push_back(chiefs);
        CheckUnreceived(comms);
        for (MPI_Group& g : masters_group)
            if (g != MPI_GROUP_NULL) MPI_Group_free(&g);
        if (cluster_group != MPI_GROUP_NULL) MPI_Group_free(&cluster_group);
        for (int i = 0; i < MAXGROUPS; ++i) {
            FreeComm(cluster[i]);
            FreeComm(masters[i]);
        }
        FreeComm(chiefs);
    }
    // This part needs no running MPI check of its own and is done even when MPI has already ended,
    // so the objects owned by the solver are released on both paths.
    DeleteSynchronizers();
    delete move;
    delete StateBuffer;
}

SA_Output* SA_ClusteringSolver::GetSolverOutput()
{
    SA_Solver::GetSolverOutput();
    return &saclustsolvoutput;
}

// The cast is not checked at run time, so Cooler must already hold a schedule derived from
// SA_ClusteringScheduler. ReadConfig makes sure that a scheduler is present before a configuration
// is accepted.
SA_ClusteringScheduler* SA_ClusteringSolver::ClusterCooler()
{
    return static_cast<SA_ClusteringScheduler*>(Cooler);
}

// Rank 0 of a cluster is its master, and a master that is also rank 0 of the max cluster is a
// chief. With 8 processes and a max cluster of level 2, ranks 0 and 4 are chiefs; at level 1, rank
// 2 is a master and rank 3 a slave. Before the max cluster is set nobody is a chief.
ROLE SA_ClusteringSolver::GetRole(int level) const
{
    if (me[level] != 0) return SLAVE;
    if (maxcluster >= 0 && level <= maxcluster && me[maxcluster] == 0) return CHIEF;
    return MASTER;
}

// ---------------------------------------------------------------------------
// The hierarchy

void SA_ClusteringSolver::DefineCluster()
{
    // The hierarchy is built once; -1 marks that it does not exist yet. A second pass would
    // overwrite communicators that are still in use.
    if (ncluster != -1) return;
    const int np = MpiJob::Size(MPI_COMM_WORLD);
    const int rank = MpiJob::Rank(MPI_COMM_WORLD);
    ncluster = static_cast<int>(log2(static_cast<unsigned int>(np)));
    // The integer logarithm rounds down, so a job size that is not a power of two needs one more
    // level to cover every rank: 8 processes give 3, and 6 processes give 2 + 1 = 3.
    if (!ist2pot(static_cast<unsigned int>(np))) ++ncluster;

    nproc[ncluster] = np;
    me[ncluster] = rank;
    MPI_Comm_dup(MPI_COMM_WORLD, &cluster[ncluster]);
    BindSync(ncluster);

    // The mask has a single bit. Splitting the cluster one level up by that bit is enough, because
    // its members already agree in all higher bits.
    int mask = zwei_hoch(ncluster - 1);
    for (int i = ncluster - 1; i >= 0; --i) {
        // Ranks that agree in every bit from bit i upwards form a cluster.
        MPI_Comm_split(cluster[i + 1], mask & rank, rank, &cluster[i]);
        MPI_Comm_size(cluster[i], &nproc[i]);
        MPI_Comm_rank(cluster[i], &me[i]);
        // Both colours get a communicator: the masters of this level in the whole job, and all the
        // others. DefineMasters later replaces these for the levels of the max cluster by ones
        // that stay inside it. The top level gets none here.
        MPI_Comm_split(cluster[ncluster], me[i] == 0 ? 1 : 0, rank, &masters[i]);
        BindSync(i);
        mask /= 2;
    }
}

// Fixes the level up to which clusters may grow. It can be set only once per solver, and a value
// outside 0 to ncluster means the whole hierarchy. The call is collective through DefineMasters,
// so every process must make it at the same point and with the same level.
void SA_ClusteringSolver::SetMaxCluster(int mc)
{
    if (maxcluster != -1) {
        std::cout << "Changing of MaxCluster is not implemented jet; sorry !\n";
        return;
    }
    if (mc < 0 || mc > ncluster) mc = ncluster;
    maxcluster = mc;
    DefineMasters();
}

// Rebuilds the communicators that depend on the max cluster. The members are ordered by their rank
// there, and since ranks follow the job's order at every level, the chief is rank 0 in each
// masters communicator it belongs to. The gather and the end-of-chain decision depend on that.
void SA_ClusteringSolver::DefineMasters()
{
    if (maxcluster < 0 || maxcluster > ncluster) {
        MpiJob::Fatal(std::cout,
                      "In SA_ClusteringSolver::DefineMasters : very bad error! Exiting !!\n\n");
    }
    for (int i = maxcluster; i >= 0; --i) {
        // Only the masters of this max cluster, in its rank order.
        FreeComm(masters[i]);
        MPI_Comm_split(cluster[maxcluster], me[i] == 0 ? 1 : 0, me[maxcluster], &masters[i]);
        // The synchronizer for the end of a chain must be attached again, because the masters
        // communicator it would otherwise refer to has just been replaced.
        BindEndChain(i);
    }
    FreeComm(chiefs);
    // Splits the whole job, not the max cluster, so that the chiefs of different max clusters can
    // reach each other. Their keys are all 0, and MPI then orders them by their rank in the job.
    MPI_Comm_split(cluster[ncluster], me[maxcluster] == 0 ? 1 : 0, me[maxcluster], &chiefs);
    // Only a chief translates master ranks into ranks of the max cluster, in
    // DistributeSolutionAfterSubchain, so only a chief needs the groups. The top level is left out
    // because that method returns early when the current level is the max cluster.
    if (me[maxcluster] != 0) return;

    masters_group.assign(static_cast<size_t>(maxcluster), MPI_GROUP_NULL);
    for (int j = 0; j < maxcluster; ++j) MPI_Comm_group(masters[j], &masters_group[j]);
    MPI_Comm_group(cluster[maxcluster], &cluster_group);
}

// Collective over the cluster of this level and over its masters communicator. Both gathers
// therefore come before the test that lets the non-masters return, and every member must call this
// even if it prints nothing.
void SA_ClusteringSolver::ShowCluster(int act_cl, bool all)
{
    if (act_cl < 0 || act_cl > ncluster) return;
    // Tables of 32 entries, larger when a communicator has more members.
    int csize = 1;
    int msize = 1;
    MPI_Comm_size(cluster[act_cl], &csize);
    const bool have_masters = masters[act_cl] != MPI_COMM_NULL;
    if (have_masters) MPI_Comm_size(masters[act_cl], &msize);
    // The entries start at -1, which is not a rank, so unused places can be told from members when
    // the masters are printed. Without a masters communicator the second list stays at -1 and
    // prints as empty.
    std::vector<int> members(static_cast<size_t>(csize > 32 ? csize : 32), -1);
    std::vector<int> master_ranks(static_cast<size_t>(msize > 32 ? msize : 32), -1);
    MPI_Allgather(&me[ncluster], 1, MPI_INT, members.data(), 1, MPI_INT, cluster[act_cl]);
    if (have_masters)
        MPI_Allgather(&me[ncluster], 1, MPI_INT, master_ranks.data(), 1, MPI_INT, masters[act_cl]);
    if (!all && me[act_cl] != 0) return;
    std::cout << "Im cluster der Dimension " << act_cl << " des " << me[ncluster] << " sind ";
    for (int i = 0; i < nproc[act_cl]; ++i) std::cout << members[static_cast<size_t>(i)] << " ";
    std::cout << std::endl;
    std::cout << "Im masters der Dimension " << act_cl << " des " << me[ncluster] << " sind ";
    for (int r : master_ranks)
        if (r != -1) std::cout << r << " ";
    std::cout << std::endl;
}

void SA_ClusteringSolver::ShowClusters()
{
    for (int level = 0; level <= ncluster; ++level) ShowCluster(level, false);
}

// ---------------------------------------------------------------------------
// Configuration


int SA_ClusteringSolver::ReadConfig(std::istream& config)
{
    // A section that was read to its end is still refused when it names no scheduler or no data
    // file. Both tests run only after a successful reading, so that an earlier error is not
    // followed by a misleading second message.
    int ok = ReadSection(config);
    if (ok && Cooler == nullptr) {
        std::cout << "In SA_ClusteringSolver::ReadConfig: no SA_Scheduler specified!\n";
        ok = 0;
    }
    if (ok && DataFileName[0] == '\0') {
        std::cout << "In SA_ClusteringSolver::ReadConfig: no datafilename specified!\n";
        ok = 0;
    }
    // All processes read the same file, but one may still fail alone (its
    // data file, a stream error): the processes agree before any
    // collective that depends on the configuration.
    if (!AgreeOnReading(ok, "SA_ClusteringSolver::ReadConfig")) return 0;
    // This is collective, so it may run only after the agreement above. Without a MaxCluster
    // keyword the request is still -1 and the choice is left to the start of a run.
    if (requested_maxcluster >= 0) SetMaxCluster(requested_maxcluster);
    return 1;
}

// The section's keywords. Every process reads the same section; the
// processes agree on the result afterwards (ReadConfig).
struct SA_ClusteringSolver::ConfigReading {
    SA_ClusteringSolver& self;
    static constexpr const char* base_failed = "ReadConfing for Solver failed!\n";
    static inline const SectionTexts texts = {
        kReader, "Config file section for SA_ClusteringSolver does not begin with {!\n",
        "In SA_ClusteringSolver::ReadConfig unrecognized keyword "};
    static const Keyword<ConfigReading> keywords[];
    // The return type is deduced, so the definition must stand before any use in this file. That
    // is why ConfigKeywords and ReadSection come after it.
    static const auto& Keywords();
    // Looks the name up in kSchedulers and hands the new scheduler to the solver through
    // SetScheduler. A schedule that is to be usable from the configuration needs a row in that
    // table.
    static SectionStep ReadScheduler(ConfigReading& r, const ConfigEntry& e)
    {
        return ReadNamedScheduler(kSchedulers, e, "Unknown",
                                  [&r](SA_ParScheduler* s) { r.self.SetScheduler(s); });
    }
    static SectionStep SetMaxCluster(ConfigReading& r, const ConfigEntry& e);
    static SectionStep SetChooseMove(ConfigReading& r, const ConfigEntry& e);
    static SectionStep SetDistribution(ConfigReading& r, const ConfigEntry& e);
    // "... unrecognized keyword "WORD" for KEYWORD! Leaving default mode
    // DEFAULT." for the two keywords of a mode.
    static void RefuseMode(const ConfigReading&, const ConfigEntry& e)
    {
        std::cout << "In SA_ClusteringSolver::ReadConfig unrecognized keyword \"" << e.token
                  << "\" for " << e.keyword << "! Leaving default mode "
                  << (e.keyword == "Equilibrium" ? "Global" : "Solution") << ".\n";
    }
    // Separates two kinds of bad value. Text that is no number gets the general report of the
    // keyword table, while a number outside 0 to 1.1 gets the message about the default. MinEff
    // itself is not touched here.
    static void RefuseMinEff(const ConfigReading&, const ConfigEntry& e)
    {
        if (!e.typed) return keyword_table::ReportBadValue(texts, ValueType::Real, e);
        std::cout << "Bad value for MinEff in the config file! Leaving default: "
                     "clustering to maximize speedup*efficiency!"
                  << std::endl;
    }
};

// The solver's own keywords.
const Keyword<SA_ClusteringSolver::ConfigReading> SA_ClusteringSolver::ConfigReading::keywords[] = {
    // "Group" selects the group protocol; any other word keeps the default.
    {"CommunicateInCluster", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         if (e.token == "Group")
             r.self.CommunicateInCluster_fp = &SA_ClusteringSolver::CommunicateInCluster;
         return SectionStep::Next;
     }},
    {"CommunicationMode", ValueType::Word,
     [](const ConfigReading&, const ConfigEntry& e) {
         // The check has to refuse unknown words, because the setter below uses the row it finds
         // without testing for null.
         return RowOfWord(kCommunicationWords, e.token) != nullptr;
     },
     OnBadValue::Fail, RefuseMode,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.CommunicationMode = RowOfWord(kCommunicationWords, e.token)->value;
         return SectionStep::Next;
     }},
    {"Equilibrium", ValueType::Word,
     [](const ConfigReading&, const ConfigEntry& e) {
         return RowOfWord(kEquilibriumWords, e.token) != nullptr;
     },
     OnBadValue::Fail, RefuseMode,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.GlobalEquilibrium = RowOfWord(kEquilibriumWords, e.token)->value;
         return SectionStep::Next;
     }},
    // "yes"; any other word keeps moves of varying size.
    {"ConstantSizeMove", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         // The -1 is only a mark that a constant size is wanted. PrepareClusteredRun replaces it
         // with a measured length in move mode, and until then BcastApplyMove_my sends the length
         // with each move because the value is not positive.
         if (e.token == "yes") r.self.ConstantSizeMove = -1;
         return SectionStep::Next;
     }},
    {"MinEff", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) {
         // The range covers three strategies, told apart in ShowConfig: 0 minimises tau_0, a value
         // up to 1 such as 0.8 asks for the largest cluster with at least that efficiency, and
         // anything above 1, such as the default 1.1, maximises speedup times efficiency.
         const double v = ConfigTokenToDouble(e.token);
         return v >= 0.0 && v <= 1.1;
     },
     OnBadValue::Warn, RefuseMinEff,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.MinEff = ConfigTokenToDouble(e.token);
         return SectionStep::Next;
     }},
    {"MaxCluster", ValueType::Int, nullptr, OnBadValue::Fail, nullptr, SetMaxCluster},
    // "MPI" uses the problem's own transfer; any other word the library's.
    {"ExchangeFunctions", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         if (e.token == "MPI") r.self.BcastFkt = PROBLEM;
         return SectionStep::Next;
     }},
    {"DistributeSolutionAfterSubchain", ValueType::Word,
     [](const ConfigReading&, const ConfigEntry& e) {
         return RowOfWord(kDistributionWords, e.token) != nullptr;
     },
     OnBadValue::Fail,
     [](const ConfigReading&, const ConfigEntry& e) {
         std::cout << "Bad value " << e.token
                   << " for DistributeSolutionAfterSubchain in the config file! "
                      "Leaving it unchanged.\n";
     },
     SetDistribution},
    {"ChooseMove", ValueType::Word, nullptr, OnBadValue::Fail, nullptr, SetChooseMove},
};

SectionStep SA_ClusteringSolver::ConfigReading::SetDistribution(ConfigReading& r,
                                                                const ConfigEntry& e)
{
    r.self.DoDistrSolAfterSubchain = RowOfWord(kDistributionWords, e.token)->value;
    return SectionStep::Next;
}

// Joins the keywords common to all solvers with those of this one. The table is built on the first
// call and kept for the program's life, so returning a reference to it is valid.
const auto& SA_ClusteringSolver::ConfigReading::Keywords()
{
    static const auto table = JoinRows(SolverReading::Rows<ConfigReading>(), keywords);
    return table;
}

SectionStep SA_ClusteringSolver::ConfigReading::SetMaxCluster(ConfigReading& r,
                                                              const ConfigEntry& e)
{
    SA_ClusteringSolver& s = r.self;
    // The communicators of the max clusters are built once all processes
    // have read their configuration (a collective here would wait for a
    // process whose reading failed).
    const int mc = static_cast<int>(e.integer);
    // With 3 levels above the single processes, a request for 7 or for -1 becomes 3, and 2 stays
    // 2. The adjusted value is what gets stored, so ReadConfig later sees only values in range. A
    // repeated keyword keeps the first request.
    const int use = (mc < 0 || mc > s.ncluster) ? s.ncluster : mc;
    if (s.requested_maxcluster != -1)
        std::cout << "Changing of MaxCluster is not implemented jet; sorry !\n";
    else
        s.requested_maxcluster = use;
    if (use != mc)
        std::cout << "Bad value " << mc << " for MaxCluster in the config file! Leaving default "
                  << s.requested_maxcluster << std::endl;
    return SectionStep::Next;
}

SectionStep SA_ClusteringSolver::ConfigReading::SetChooseMove(ConfigReading& r,
                                                              const ConfigEntry& e)
{
    SA_ClusteringSolver& s = r.self;
    // "no" is a valid word for the distribution setting but not for this one, so it gets its own
    // message. The unknown word below is refused in the same way, and in both cases ChooseMove
    // keeps its value.
    if (e.token == "no") {
        std::cout << "Bad value 'no' for ChooseMove in the config file! Leaving default "
                     "first.\n";
        return SectionStep::Fail;
    }
    const EnumWord<EXCHANGE_MODE>* row = RowOfWord(kChooseMoveWords, e.token);
    if (row == nullptr) {
        std::cout << "Bad value '" << e.token << "' for ChooseMove in the config file! "
                  << "Leaving " << RowOfValue(kChooseMoveWords, s.ChooseMove).word << ".\n";
        return SectionStep::Fail;
    }
    // The order of the keywords does not matter for the protocol. If "Group" was read before, the
    // pointer is no longer the first-come one and stays as it is; if it is read later, it
    // overrides whatever is chosen here.
    s.ChooseMove = row->value;
    // The first-come protocol does not look at costs.
    if (s.ChooseMove != FIRST &&
        s.CommunicateInCluster_fp == &SA_ClusteringSolver::CommunicateInClusterAsyncFirst)
        s.CommunicateInCluster_fp = &SA_ClusteringSolver::CommunicateInClusterAsync;
    return SectionStep::Next;
}

std::vector<std::string> SA_ClusteringSolver::ConfigKeywords()
{
    return KeywordNames(ConfigReading::Keywords());
}

// Turns the result of the keyword reader into 1 or 0. Only a section that ended with its closing
// brace counts as read, so an early end of the input is a failure.
int SA_ClusteringSolver::ReadSection(std::istream& config)
{
    ConfigReading reading{*this};
    return ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::Keywords()) ==
                   SectionEnd::Closed
               ? 1
               : 0;
}

// Prints the settings in use rather than the words that were read, by looking up the display text
// of each value. MaxCluster appears only when it limits the hierarchy, and any protocol other than
// the group one is shown as "Async".
void SA_ClusteringSolver::ShowConfig()
{
    const bool group = CommunicateInCluster_fp == &SA_ClusteringSolver::CommunicateInCluster;
    std::cout << "SA Konfiguration:" << std::endl;
    std::cout << "\tEingabedatei:      " << DataFileName << std::endl;
    std::cout << "\tAusgabedatei:      " << OutputFileName << std::endl;
    std::cout << "\tStartSolution:     " << StartSolutionWord() << std::endl;
    if (maxcluster < ncluster)
        std::cout << "\tMaxCluster:        " << maxcluster << " von " << ncluster << std::endl;
    std::cout << "\tClusterComm:       " << (group ? "Group" : "Async") << std::endl;
    std::cout << "\tChooseMove:        " << RowOfValue(kChooseMoveWords, ChooseMove).shown
              << std::endl;
    std::cout << "\tCommunicationMode: "
              << RowOfValue(kCommunicationWords, CommunicationMode).shown << std::endl;
    std::cout << "\tEquilibrium:       "
              << RowOfValue(kEquilibriumWords, GlobalEquilibrium).shown << std::endl;
    if (MinEff > 1.0)
        std::cout << "\tClustering:        MAX Speedup*Efficiency\n";
    else if (MinEff > 0.0)
        std::cout << "\tClustering:        MAX size with efficiency >= " << MinEff << std::endl;
    else
        std::cout << "\tClustering:        MIN tau_0\n";
    std::cout << "\tDoDistr:           "
              << RowOfValue(kDistributionWords, DoDistrSolAfterSubchain).shown << std::endl;
    if (ConstantSizeMove != 0) std::cout << "\tConstantSizeMove:  yes\n";
    if (Cooler != nullptr) Cooler->ShowConfig(std::cout);
}

// ---------------------------------------------------------------------------
// Log fragment

void SA_ClusteringSolver::CreateLog(std::ostream& output, MPI_Comm comm)
{
    const std::string best = ReducedBestCostText(comm);
    const int size = MpiJob::Size(comm);
    if (MpiJob::Rank(comm) != 0) {
        Cooler->CreateLog(output, comm);
        return;
    }
    const bool group = CommunicateInCluster_fp == &SA_ClusteringSolver::CommunicateInCluster;
    output << "Solv=Cluster NPROC=" << size << " F=" << filename(DataFileName) << " Z=" << FileReadTime
           << "/" << InitialSolutionTime << "/" << SATime << "/" << PostprocTime << " StrtSl="
           << StartSolutionTag() << " ClstrCmm=" << (group ? "Grp" : "Asnc")
           << " ChMv=" << RowOfValue(kChooseMoveWords, ChooseMove).logged
           << " CommM=" << RowOfValue(kCommunicationWords, CommunicationMode).logged
           << " Equil=" << RowOfValue(kEquilibriumWords, GlobalEquilibrium).logged
           << " MinEff=" << MinEff
           << " DoDistr=" << RowOfValue(kDistributionWords, DoDistrSolAfterSubchain).logged << " ";
    Cooler->CreateLog(output, comm);
    output << " PostE=" << best << "\n";
}

// ---------------------------------------------------------------------------
// Self-test

int SA_ClusteringSolver::TestProblemImplementation()
{
    InitStates();
    const float Length = P->GetLocalN();
    int status = SA_ParSolver::TestProblemImplementation();
    std::cout << "Testing IO-Operations with Solution and Move!\n";
    SA_Move* m = P->CreateMove();
    if (m == nullptr) {
        // Without move objects there is nothing to write and read back.
        std::cout << "The problem creates no moves (CreateMove returned none): move input and "
                     "output not tested.\n";
        return status;
    }
    // Each round starts from two equal solutions, changes State by a proposal, and applies the
    // same move to BestSolution through its text form. The costs are then compared. The loop does
    // not run at all when the base tests failed, and it stops at the first difference.
    for (int i = 0; status == 1 && static_cast<double>(i) < static_cast<double>(Length); ++i) {
        std::stringstream stream;
        P->Copy(*State, *BestSolution);
        P->GetNeighbor(*State, 1.0f);
        P->ExtractMove(*State, *m);
        P->OutputMove(stream, *m);
        P->InputApplyMoves(stream, *BestSolution);
        if (P->GetCost(*BestSolution) - P->GetCost(*State) > EPSILON) {
            status = 0;
            std::cout << "ERROR: the solution \n" << *BestSolution << " didn't went after "
                      << static_cast<const void*>(m) << " into\n" << *State << " as it should!\n";
        }
        // The proposal is committed, so the next round tests a move from a different state instead
        // of the same starting point again.
        P->UpdateSolution(*State);
    }
    delete m;
    return status;
}

// ---------------------------------------------------------------------------
// The run

struct SA_ClusteringSolver::AlgorithmTable {
    // The first column is the word accepted for the algorithm. Entries of the base class and of
    // this class can stand side by side because a pointer to a member of the base converts to one
    // of the derived class.
    static constexpr AlgorithmEntry<SA_ClusteringSolver> rows[] = {
        {"SeqAlg", &SA_ParSolver::SeqSimAnn},
        {"ClusteredAlg", &SA_ClusteringSolver::ClusteredAnn},
        {"ExchangeAlg", &SA_ParSolver::ExchangeAnn},
        {"ComputeLoopFactor", &SA_ClusteringSolver::ComputeLoopFactor},
        {"Test", &SA_ClusteringSolver::Test},
        {"TestProblem", &SA_ClusteringSolver::RunSelfTest},
    };
};

std::vector<std::string> SA_ClusteringSolver::AlgorithmNames()
{
    return ::AlgorithmNames(AlgorithmTable::rows);
}

float SA_ClusteringSolver::RunAnnealing()
{
    // Every process of the job takes the same way through here, so an
    // algorithm that cannot run ends all of them alike, with status 1.
    RunStatus = 0;
    if (Algorithm[0] == '\0') {
        if (myrank <= 0) std::cout << "No algorithm specified !\n";
        RunStatus = 1;
        return -1.0f;
    }
    // An unknown name gives a null entry and ends the run below with status 1. The table is the
    // same in every process, so all of them reach the same decision without communicating.
    const AlgorithmEntry<SA_ClusteringSolver>* algorithm =
        FindAlgorithm(AlgorithmTable::rows, Algorithm);
    if (algorithm == nullptr) {
        if (myrank <= 0) std::cout << "Unknown algorithm " << Algorithm << " specified!\n";
        RunStatus = 1;
        return -1.0f;
    }
    if (ResumeRefused({"SeqAlg", "ExchangeAlg"})) return -1.0f;
    // The seed of the job (every process draws from its own stream of
    // it), as a line of the solver section that repeats the run.
    if (algorithm->anneals && myrank <= 0) std::cout << "randomseed " << rand_seed_in_use() << "\n";
    // Without a configured max cluster every algorithm works with the
    // whole hierarchy (all processes call this together).
    if (maxcluster == -1) SetMaxCluster(ncluster);
    return (this->*algorithm->run)();
}

float SA_ClusteringSolver::RunSelfTest()
{
    // Every process tests on its own; the job fails when one of them found
    // a fault.
    const int status = TestProblemImplementation();
    int all = 0;
    // The logical AND is 0 in every process as soon as one status is 0, so RunStatus is the same
    // across the job. The returned value is still this process's own result.
    MPI_Allreduce(&status, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    if (!all) RunStatus = 1;
    return static_cast<float>(status);
}

// ===========================================================================
// The clustered loop, the state exchange, the synchronizers and the
// clustering decision model.

double measured_t0 = 0.0;
// These sums cover one subchain. BeginSubchain clears them and TakeClusterMove adds the time and
// the iterations between two moves of the cluster. DoClustering divides both by measured_n to
// print the measured means, and prints 0 when there was no move.
double measured_e0 = 0.0;
int measured_n = 0;

namespace {

// Repetitions per process and level of the communication-time measurement.
const int FACTOR = 10;

// 64-bit FNV-1a of a text.
unsigned long long TextHash(const std::string& text)
{
    unsigned long long h = 1469598103934665603ull;
    // The characters are taken as unsigned, so bytes above 127 are not sign-extended before the
    // XOR. The multiplication is meant to wrap at 64 bits, which is well defined for unsigned
    // numbers.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Ends the whole job after a message: a broken protocol or a lost state
// cannot be repaired in one process while the others wait.
[[noreturn]] void Fatal(const std::string& message)
{
    std::ostringstream text;
    text << "n" << myrank << ": " << message << "\n";
    MpiJob::Fatal(std::cout, text.str());
}

}  // namespace

// The object is created on first use and kept afterwards; later calls only attach it to the
// current communicator of the level. DefineCluster must have built that communicator already.
void SA_ClusteringSolver::BindSync(int level)
{
    if (sync[level] == nullptr) sync[level] = new SA_Synchronizer;
    sync[level]->SetCluster(cluster[level]);
}

void SA_ClusteringSolver::BindEndChain(int level)
{
    if (end_chain[level] == nullptr) end_chain[level] = new SA_Synchronizer;
    end_chain[level]->SetCluster(masters[level]);
}

// The pointers are cleared after deletion, so a second call finds nothing left to delete, and
// BindSync or BindEndChain could create new objects.
void SA_ClusteringSolver::DeleteSynchronizers()
{
    for (int i = MAXGROUPS - 1; i >= 0; --i) {
        delete end_chain[i];
        end_chain[i] = nullptr;
    }
    for (int i = MAXGROUPS - 1; i >= 0; --i) {
        delete sync[i];
        sync[i] = nullptr;
    }
}

float SA_ClusteringSolver::Test()
{
    return 0.0f;
}

// Whether every process can exchange what the run will exchange: a move
// mode needs move objects, and the transfers must work on this problem.
// All processes decide together; false (in every process) when the run
// must be refused.
bool SA_ClusteringSolver::CheckExchange()
{
    // 0: fine; otherwise the reason, the largest over the job counts.
    enum { FINE = 0, NO_MOVES = 1, NO_SOLUTIONS = 2, NO_MOVE_TRANSFER = 3 };
    // Solution mode needs no move object, so a null move matters only in move mode. The first
    // reduction spreads this finding before any trial transfer, because the transfer of a move
    // would dereference the null pointer.
    int reason = CommunicationMode == MOVE && move == nullptr ? NO_MOVES : FINE;
    int job = FINE;
    MPI_Allreduce(&reason, &job, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    // The job-wide result is the same everywhere, but the size test is made per max cluster; a
    // process that is alone in its max cluster has nothing to transfer and waits in the reduction
    // below.
    if (job == FINE && nproc[maxcluster] > 1) {
        // One trial transfer of each kind over every max cluster that has
        // more than one process; every member takes part in each, whatever
        // it received, so that the collectives match.
        if (!BcastSolution(*State, 0, cluster[maxcluster], me[maxcluster])) reason = NO_SOLUTIONS;
        if (CommunicationMode == MOVE) {
            // Only the chief makes a proposal; the others start from the solution they have just
            // received and apply the move to it. Afterwards the members share the chief's state
            // with that move applied, so a move-mode trial does change State.
            if (me[maxcluster] == 0) P->GetNeighbor(*State, 1.0f);
            if (!BcastApplyMove(*State, 0, cluster[maxcluster], me[maxcluster]) && reason == FINE)
                reason = NO_MOVE_TRANSFER;
        }
    }
    // The condition depends only on job, which all processes got from the same reduction, so
    // either all of them take part in this second one or none does.
    if (job == FINE) MPI_Allreduce(&reason, &job, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (job == FINE) return true;
    if (myrank == 0) {
        std::cout << "n" << myrank << ": SA_ClusteringSolver::ClusteredAnn: ";
        if (job == NO_MOVES)
            std::cout << "CommunicationMode Move: the problem creates no moves (CreateMove returned none)";
        else
            std::cout << "the problem's " << (job == NO_SOLUTIONS ? "solutions" : "moves")
                      << " cannot be transferred between processes";
        std::cout << "! No clustered run possible with "
                  << (BcastFkt == PROBLEM ? "ExchangeFunctions MPI" : "the solver's own transfers")
                  << ".\n";
    }
    return false;
}

// Every process of the current cluster holds the same state and cost
// (checking mode only). Collective over the current cluster.
void SA_ClusteringSolver::CheckClusterState(const char* where, bool whole)
{
    if (nproc[actual_cluster] < 2) return;
    // The text form carries the last (undone) proposal too, which differs
    // between the members; right after a move it is the same everywhere.
    std::ostringstream text;
    // Without whole, the text stays empty and its hash is the same everywhere, so only the costs
    // are compared.
    if (whole) P->OutputSolution(text, *State);
    const float cost = P->GetCost(*State);
    unsigned int cost_bits = 0;
    // The bits of the cost are compared rather than its value, so even a difference in the last
    // place is found. With costs 5.0 and 5.0 the two words match; one rounding step of difference
    // makes them unequal.
    std::memcpy(&cost_bits, &cost, sizeof cost_bits);
    unsigned long long mine[2] = {TextHash(text.str()), cost_bits};
    unsigned long long lo[2], hi[2];
    // If the minimum and the maximum over the cluster are equal, all members hold the same value.
    // Two reductions thus compare every member without gathering the data, and every member sees
    // the same verdict.
    MPI_Allreduce(mine, lo, 2, MPI_UNSIGNED_LONG_LONG, MPI_MIN, cluster[actual_cluster]);
    MPI_Allreduce(mine, hi, 2, MPI_UNSIGNED_LONG_LONG, MPI_MAX, cluster[actual_cluster]);
    if (lo[0] != hi[0] || lo[1] != hi[1]) {
        std::ostringstream msg;
        msg << "cluster state check failed " << where << ": level " << actual_cluster
            << ", rank " << me[actual_cluster] << " of " << nproc[actual_cluster] << ", cost "
            << cost;
        Fatal(msg.str());
    }
}

// The state became the cluster's new state: the scheduler's energy
// follows, and a new best is saved at once, from the committed state.
void SA_ClusteringSolver::TakeNewState()
{
    // The cost has to be given to the scheduler first, since BestFound refers to that energy. The
    // state must be committed by now, because BestSolution is copied from it directly.
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    cooler.SetNewE(P->GetCost(*State));
    if (!cooler.BestFound()) return;
    P->Copy(*State, *BestSolution);
    // The target counts as reached when it is no longer better than the best energy, which
    // includes equality. The flag is cleared so that the message appears once per run. The hooks
    // are set only while ClusteredAnn is active, hence the null test.
    if (hooks != nullptr && hooks->target_pending &&
        !cooler.Better(hooks->target_cost, cooler.GetBestE())) {
        hooks->target_pending = false;
        std::cout << "n" << myrank << ": target " << hooks->target_cost << " reached after "
                  << MPI_Wtime() - run_wtime << " s" << std::endl;
    }
}

// The phase timings of one subchain. One clock reading ends each phase of
// a step and starts the next; per phase the sum of its durations and their
// number. The cluster's moves are timed from one to the next.
struct SA_ClusteringSolver::SubchainClock {
    struct Phase {
        double sum = 0.0;
        long n = 0;
        // A phase that did not occur keeps the previous mean.
        void MeanInto(double& mean) const
        {
            if (n > 0) mean = sum / static_cast<double>(n);
        }
    };

    // Both clocks start now, and the iteration counter is that of the subchain's start. The first
    // move of a subchain is therefore timed from here, not from the last move of the previous
    // subchain.
    explicit SubchainClock(unsigned long iterations)
        : move_iter(iterations), move_time(MPI_Wtime()), last(MPI_Wtime())
    {
    }
    // Ends the current phase as one of phase; returns the reading.
    double Lap(Phase& phase)
    {
        const double now = MPI_Wtime();
        phase.sum += now - last;
        ++phase.n;
        last = now;
        return now;
    }

    Phase trial;    // proposal and acceptance test
    Phase reset;    // undoing a rejected proposal
    Phase comm[2];  // the cluster communication without (0) and with (1) a move
    unsigned long move_iter;  // iterations at the last move
    double move_time;         // and its time
    long moves_since_check = 0;

private:
    double last;
};

// The move object is created once and kept for later runs. CheckExchange must pass before the move
// size is measured, because SetMoveSize uses the move object without a test. A refusal is returned
// in all processes together.
bool SA_ClusteringSolver::PrepareClusteredRun()
{
    if (move == nullptr) move = P->CreateMove();
    if (!CheckExchange()) return false;
    if (ConstantSizeMove != 0 && CommunicationMode == MOVE) SetMoveSize();
    return true;
}

// The distribution comes first, while actual_cluster still names the level of the finished
// subchain, since it works among the masters of that level. Only then does the level change to the
// one the scheduler received from the chief.
void SA_ClusteringSolver::BeginSubchain()
{
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    DistributeSolutionAfterSubchain();
    if (cooler.GetDoClustering() != 0) {
        actual_cluster = static_cast<int>(cooler.GetActCluster());
        // Tells the scheduler how many clusters work in the max cluster and how large each is: 8
        // processes at level 1 give 4 clusters of 2.
        cooler.SetClusterNumber(static_cast<unsigned long>(nproc[maxcluster] / nproc[actual_cluster]),
                                static_cast<unsigned long>(nproc[actual_cluster]));
        // After a rise the merged halves still hold different states, but a cluster needs one
        // common state for its search. If a distribution was configured, the step above has
        // already given the whole max cluster the same state.
        if (DoDistrSolAfterSubchain == NO) DistributeSolutionAfterClustering();
    }
    if (hooks->check_every > 0) CheckClusterState("at the start of a subchain", false);
    measured_n = 0;
    measured_e0 = 0.0;
    measured_t0 = 0.0;
}

// Runs trials in step with the rest of the cluster until the subchain ends, and returns this
// process's own number of trials. Each step proposes, tests and then communicates; the
// communication decides whose proposal, if any, becomes the state of all members. A master leaves
// by its own decision, a slave when the communication sets equilibrium.
unsigned long SA_ClusteringSolver::RunSubchain(SubchainClock& clock)
{
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    SA_Problem& problem = *P;
    const int level = actual_cluster;
    const bool is_master = me[level] == 0;
    unsigned long trials = 0;
    int equilibrium = 0;
    while (!equilibrium) {
        ++trials;
        problem.GetNeighbor(*State, cooler.GetRelativeT());
        const int move_found = cooler.TryAcceptance(problem.GetCost(*State)) ? 1 : 0;
        clock.Lap(clock.trial);
        // Only a rejected proposal is undone here. An accepted one stays open, because the cluster
        // communication either commits it, if this process wins, or undoes it.
        if (!move_found) {
            problem.ResetSolution(*State);
            clock.Lap(clock.reset);
        }
        if ((this->*CommunicateInCluster_fp)(move_found, ChooseMove, CommunicationMode,
                                             equilibrium)) {
            TakeClusterMove(clock);
        } else {
            clock.Lap(clock.comm[0]);
            // No member made a move, so the old energy is kept for the trials of the whole
            // cluster, not just for the one made here.
            cooler.LetOldE(nproc[level]);
        }
        SA_CheckInterrupt();
        // Slaves end the subchain only through the end-of-chain message.
        if (is_master && MasterEndsSubchain()) equilibrium = 1;
    }
    return trials;
}

// Books a move the cluster has agreed on. It runs in every member, not only in the winner, so that
// energies and counters stay equal across the cluster. The time between two moves and the
// iterations between them are added up for the comparison with the decision model.
void SA_ClusteringSolver::TakeClusterMove(SubchainClock& clock)
{
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    const double now = clock.Lap(clock.comm[1]);
    TakeNewState();
    measured_t0 += now - clock.move_time;
    measured_e0 += static_cast<double>(cooler.GetTotalIter() - clock.move_iter);
    ++measured_n;
    clock.move_time = now;
    clock.move_iter = cooler.GetTotalIter();
    // The check is collective over the cluster. Since all members see the same moves, their
    // counters reach check_every at the same step and none of them waits alone.
    if (hooks->check_every > 0 && ++clock.moves_since_check >= hooks->check_every) {
        clock.moves_since_check = 0;
        CheckClusterState("after a move", true);
    }
}

// Called by masters after every trial. With a global equilibrium the chief hands its decision to
// the other masters through the end-of-chain synchronizer, and their own equilibrium test is not
// consulted. With a local one each master follows its own scheduler.
bool SA_ClusteringSolver::MasterEndsSubchain()
{
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    const int level = actual_cluster;
    SA_Synchronizer& chain_end = *end_chain[level];
    bool ended;
    if (GlobalEquilibrium == ASYNC) {
        // The chief decides for all masters of its max cluster.
        if (me[maxcluster] == 0) {
            ended = cooler.Equilibrium() != 0;
            chain_end.MasterSync(ended);
        } else {
            ended = chain_end.MasterSync(false);
        }
    } else {
        ended = cooler.Equilibrium() != 0;
    }
    if (!ended) return false;
    // The slaves are still in their loop and learn of the end through a MESSAGE call of the same
    // protocol they use after each trial. The first argument is 0 because the master has no open
    // proposal at this point. A cluster of one has nobody to tell.
    if (nproc[level] > 1) {
        int unused = 0;
        (this->*CommunicateInCluster_fp)(0, MESSAGE, CommunicationMode, unused);
    }
    return true;
}

// Closes a subchain in a fixed order: leftover messages, timings, statistics of the masters, then
// the chief's choice of level, and last the broadcast to the max cluster. The choice must precede
// the broadcast, since the members read the new level from their schedulers in BeginSubchain. The
// result says whether the schedule is finished.
int SA_ClusteringSolver::EndSubchain(const SubchainClock& clock)
{
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    const int level = actual_cluster;
    const bool is_master = me[level] == 0;
    // Every member has left the loop through the same end-of-chain
    // message; what is still in flight is collected now.
    sync[level]->Quiesce();
    if (is_master) end_chain[level]->Quiesce();

    // The means must be stored before ChooseNextLevel, because the decision model takes its trial,
    // reset and communication times from these members.
    clock.trial.MeanInto(time_trans);
    clock.reset.MeanInto(time_reset);
    for (int k = 0; k < 2; ++k) clock.comm[k].MeanInto(mes_comm_time[k]);

    if (is_master) cooler.CollectSubchainStatistics(masters[level]);
    if (VerboseMode) OutputLambdas(0);
    if (me[maxcluster] == 0) ChooseNextLevel();
    if (VerboseMode && myrank == 0) cooler.OutputSubchainStatistics(std::cout);
    return cooler.BroadcastSubchainOrder(cluster[maxcluster]);
}

// Runs in the chief alone. A cluster grows by at most one level per subchain, and the decision is
// left in the scheduler, from where the broadcast in EndSubchain passes it on.
void SA_ClusteringSolver::ChooseNextLevel()
{
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    const int level = actual_cluster;
    if (myrank == 0)
        std::cout << "MES comm0 " << comm_times[0][level] << " " << mes_comm_time[0] << " comm1 "
                  << comm_times[1][level] << " " << mes_comm_time[1] << std::endl;
    if (DoClustering()) {
        if (VerboseMode && myrank == 0) std::cout << "DoClustering " << level << "+1 bei ";
        cooler.SetDoClustering(1);
        cooler.SetActCluster(static_cast<unsigned long>(level + 1));
    } else {
        cooler.SetDoClustering(0);
    }
}

// Fills in what EndRun needs to finish a clustered run: the best solution is shared, the chiefs
// write the log, and the result is the cost of the best solution. The callbacks capture local
// variables by reference, which is valid because EndRun is called before this method returns.
float SA_ClusteringSolver::FinishClusteredRun(double anneal_wtime, unsigned long trials)
{
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    RunEnd end;
    end.interrupted = false;
    end.share_best = true;
    end.solution_first = true;
    end.writes_log = me[maxcluster] == 0;
    end.log_masters = chiefs;
    end.log_slaves = cluster[maxcluster];
    end.returns = Returns::BestSolutionCost;
    end.annealed = [&] {
        if (hooks->bench_report)
            std::cout << "n" << myrank << ": trials " << trials << " in "
                      << MPI_Wtime() - anneal_wtime << " s" << std::endl;
    };
    end.postprocessed = [&] {
        if (hooks->check_every <= 0) return;
        const float best = P->GetCost(*BestSolution);
        if (best != cooler.GetBestE() && !BroadcastBest) {
            std::ostringstream msg;
            msg << "best solution check failed: BestSolution costs " << best
                << ", the scheduler's BestE is " << cooler.GetBestE();
            Fatal(msg.str());
        }
    };
    end.written = [&] {
        if (VerboseMode) OutputLambdas(0);
    };
    return EndRun(end);
}

// The complete clustered run: preparation, subchains until the schedule is finished or the run is
// interrupted, and the closing work. Every process must call it, since the preparation and the
// agreements are collective. A run that cannot start returns -1.
float SA_ClusteringSolver::ClusteredAnn()
{
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    ClusteredRunHooks run_hooks = ClusteredRunHooks::FromEnvironment();
    // The hooks live on this method's stack, so the member has to be cleared on every way out. The
    // steps of the subchain use it without a null test and may therefore be called only from
    // within this run.
    hooks = &run_hooks;
    if (maxcluster == -1) SetMaxCluster(ncluster);
    // A run starts at level 0 whatever an earlier run left.
    cooler.SetDoClustering(0);
    cooler.SetActCluster(0);
    actual_cluster = 0;
    run_wtime = MPI_Wtime();

    // The max cluster warms up together; process 0 shows the display, then
    // the communication times are measured. The chains start from the
    // initial solution, at level 0, with a new start energy.
    RunBegin begin;
    begin.display = Display::JobRoot;
    begin.warm_up = cluster[maxcluster];
    begin.energy = StartEnergy::New;
    begin.reports = myrank == 0;
    begin.ready = [this] { return PrepareClusteredRun(); };
    begin.displayed = [this] {
        // The measurement moves through the levels by changing actual_cluster and needs the
        // transfers that the preparation has just checked. The level is set to 0 again because the
        // first subchain starts with single processes.
        MeasureCommTimes(0, maxcluster);
        actual_cluster = 0;
    };
    if (!BeginRun(begin)) {
        hooks = nullptr;
        return -1.0f;
    }
    const double anneal_wtime = MPI_Wtime();
    unsigned long trials = 0;
    // At level 0 every cluster is a single process, so a max cluster of 8 processes starts as 8
    // clusters of one. BeginSubchain reports the numbers again only when the level rises.
    cooler.SetClusterNumber(static_cast<unsigned long>(nproc[maxcluster] / nproc[0]),
                            static_cast<unsigned long>(nproc[0]));

    int frozen = 0;
    while (!frozen) {
        BeginSubchain();
        // A new clock for each subchain keeps the timings of one level from being mixed with those
        // of the previous one, since the level is fixed within a subchain.
        SubchainClock clock(cooler.GetTotalIter());
        trials += RunSubchain(clock);
        frozen = EndSubchain(clock);
        ChainEnded();
        // The members of a max cluster work in step, so an interrupt ends
        // their run together at the end of a subchain, whichever of them
        // was interrupted or told of an interrupt elsewhere in the job.
        // When the schedule ends the chains of all max clusters together,
        // they stop together too.
        if (AgreeOnStop(cooler.CouplesChainEnds() ? MPI_COMM_WORLD : cluster[maxcluster])) break;
    }
    const float cost = FinishClusteredRun(anneal_wtime, trials);
    hooks = nullptr;
    return cost;
}

// ---------------------------------------------------------------------------
// Cluster communication after every trial

int SA_ClusteringSolver::CommunicateWith(SyncFct op, int move_accepted, EXCHANGE_MODE exch_m,
                                         COMM_MODE comm_m, int& equilibrium)
{
    // Alone in its cluster a process needs no agreement, so its accepted proposal is committed at
    // once.
    if (nproc[actual_cluster] == 1) {
        if (move_accepted) P->UpdateSolution(*State);
        return move_accepted;
    }
    // Whether State carries an open proposal is kept apart from found. An end-of-chain message
    // also goes out as found, although there is no proposal behind it to commit or undo.
    const int moved = move_accepted;
    const float cost = P->GetCost(*State);
    int root = 0;
    const int found = exch_m == MESSAGE ? 1 : move_accepted;
    SA_Synchronizer& synchronizer = *sync[actual_cluster];
    if ((synchronizer.*op)(found, cost, exch_m, &root)) {
        if (!ExchangeState(moved, root, comm_m))
            Fatal("SA_ClusteringSolver: the winner's state did not reach this process");
        return 1;
    }
    // A negative root is the sign for the end of the chain; the caller's equilibrium flag is set
    // only in this case and is otherwise left as it was.
    if (root < 0) equilibrium = 1;
    // Without a winner no trial is kept.
    if (moved) P->ResetSolution(*State);
    return 0;
}

int SA_ClusteringSolver::CommunicateInCluster(int move_accepted, EXCHANGE_MODE exch_m, COMM_MODE comm_m,
                                              int& equilibrium)
{
    return CommunicateWith(&SA_Synchronizer::ClusterSyncGroup, move_accepted, exch_m, comm_m,
                           equilibrium);
}

int SA_ClusteringSolver::CommunicateInClusterAsync(int move_accepted, EXCHANGE_MODE exch_m,
                                                   COMM_MODE comm_m, int& equilibrium)
{
    return CommunicateWith(&SA_Synchronizer::ClusterSync, move_accepted, exch_m, comm_m, equilibrium);
}

int SA_ClusteringSolver::CommunicateInClusterAsyncFirst(int move_accepted, EXCHANGE_MODE exch_m,
                                                        COMM_MODE comm_m, int& equilibrium)
{
    return CommunicateWith(&SA_Synchronizer::ClusterSyncFirst, move_accepted, exch_m, comm_m,
                           equilibrium);
}

int SA_ClusteringSolver::CommunicateInClusterOld(int move_accepted, EXCHANGE_MODE exch_m,
                                                 COMM_MODE comm_m, int& equilibrium)
{
    if (nproc[actual_cluster] > 1) {
        // Nobody found and nobody ends the chain: no synchronisation.
        int flag = exch_m == MESSAGE ? 1 : (move_accepted ? 1 : 0);
        int any = 0;
        MPI_Allreduce(&flag, &any, 1, MPI_INT, MPI_LOR, cluster[actual_cluster]);
        if (!any) return 0;
    }
    return CommunicateWith(&SA_Synchronizer::ClusterSyncGroup, move_accepted, exch_m, comm_m,
                           equilibrium);
}

// ---------------------------------------------------------------------------
// State exchange

int SA_ClusteringSolver::ExchangeState(int moved, int root, COMM_MODE comm_m)
{
    const int level = actual_cluster;
    if (moved && root != me[level]) P->ResetSolution(*State);
    switch (comm_m) {
    case SOLUTION:
        // The winner commits before its solution is written out. In move mode the commit comes
        // later, inside the transfer, because the move must be extracted while the proposal is
        // still open.
        if (root == me[level]) P->UpdateSolution(*State);
        if (nproc[level] > 1) return BcastSolution(*State, root, cluster[level], me[level]);
        return 1;
    case MOVE:
        if (nproc[level] > 1) return BcastApplyMove(*State, root, cluster[level], me[level]);
        P->UpdateSolution(*State);
        return 1;
    }
    std::cout << "Unknown communication mode " << static_cast<int>(comm_m) << std::endl;
    return 0;
}

// Chooses between the problem's own transfer and the text transfer of this solver. It is
// collective over comm, so all members must have the same ExchangeFunctions setting and pass the
// same root.
int SA_ClusteringSolver::BcastSolution(SA_Solution& sol, int root, MPI_Comm comm, int me_comm)
{
    if (BcastFkt == PROBLEM) return P->BcastSolution(sol, root, comm, me_comm);
    return BcastSolution_my(sol, root, comm, me_comm);
}

int SA_ClusteringSolver::BcastApplyMove(SA_Solution& sol, int root, MPI_Comm comm, int me_comm)
{
    if (BcastFkt == PROBLEM) return P->BcastApplyMove(sol, root, comm, me_comm);
    return BcastApplyMove_my(sol, root, comm, me_comm);
}

int SA_ClusteringSolver::BcastSolution_my(SA_Solution& sol, int root, MPI_Comm comm, int me_comm)
{
    // The text travels with its length; it is never read as a C string.
    std::string text;
    if (me_comm == root) {
        std::ostringstream out;
        P->OutputSolution(out, sol);
        text = out.str();
    }
    // The receivers cannot know the length of the text, so it is sent first and they size their
    // buffers by it. An empty text skips the second broadcast on every side alike, because all
    // members then hold the length 0.
    int length = static_cast<int>(text.size());
    MPI_Bcast(&length, 1, MPI_INT, root, comm);
    if (me_comm != root) text.assign(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) MPI_Bcast(&text[0], length, MPI_BYTE, root, comm);
    // The sender already holds the solution and does not read its own text back. On the other
    // members the result is that of InputSolution, so an unreadable text counts as a failed
    // transfer there.
    if (me_comm == root) return 1;
    std::istringstream in(text);
    return P->InputSolution(in, sol);
}

// Sends the open move of root as text and applies it everywhere else. All the other members must
// be at the state root had before its proposal. With a positive ConstantSizeMove one broadcast is
// enough, since everybody knows the length; otherwise the length goes ahead of the text.
int SA_ClusteringSolver::BcastApplyMove_my(SA_Solution& sol, int root, MPI_Comm comm, int me_comm)
{
    std::string text;
    int length = ConstantSizeMove;
    if (me_comm == root) {
        P->ExtractMove(sol, *move);
        std::ostringstream out;
        P->OutputMove(out, *move);
        text = out.str();
        if (ConstantSizeMove > 0) {
            // With a constant size of 40, a text of 18 bytes is padded with 22 blanks, while one
            // of 41 bytes ends the job. Cutting it would hand the others a different move.
            if (text.size() > static_cast<size_t>(ConstantSizeMove)) {
                std::ostringstream msg;
                msg << "SA_ClusteringSolver::BcastApplyMove: move text of " << text.size()
                    << " bytes does not fit the constant move size of " << ConstantSizeMove
                    << " bytes!";
                Fatal(msg.str());
            }
            // Blanks after the move are read as nothing.
            text.resize(static_cast<size_t>(ConstantSizeMove), ' ');
        }
    }
    if (ConstantSizeMove <= 0) {
        length = static_cast<int>(text.size());
        MPI_Bcast(&length, 1, MPI_INT, root, comm);
    }
    if (me_comm != root) text.assign(static_cast<size_t>(length > 0 ? length : 0), ' ');
    if (length > 0) MPI_Bcast(&text[0], length, MPI_BYTE, root, comm);
    if (me_comm == root) {
        // The commit comes after the move has been extracted and sent; the receivers reach the
        // same state by applying the text.
        P->UpdateSolution(sol);
        return 1;
    }
    std::istringstream in(text);
    if (P->InputApplyMoves(in, sol) != 1) {
        std::cout << "Auf Prozessor " << myrank
                  << " in SA_ClusteringSolver::BcastApplyMove : Fehler bei Ausfuehrung des Schrittes!\n";
        return 0;
    }
    return 1;
}

void SA_ClusteringSolver::SetMoveSize()
{
    // The longest text of a few sample moves, with room to spare; every
    // process must use the same length, so the longest over the job counts.
    int longest = 0;
    for (int k = 0; k < 64; ++k) {
        // Each sample is undone at once, so State is the same after the measurement as before. The
        // random stream does advance by the draws of the 64 proposals.
        P->GetNeighbor(*State, ClusterCooler()->GetRelativeT());
        P->ExtractMove(*State, *move);
        P->ResetSolution(*State);
        std::ostringstream out;
        P->OutputMove(out, *move);
        const int length = static_cast<int>(out.str().size());
        if (length > longest) longest = length;
    }
    int all = longest;
    MPI_Allreduce(&longest, &all, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    // Twice the longest sample leaves room for longer moves: 20 bytes give 40. If all texts are
    // empty the size becomes 1, because 0 would mean that no constant size is in use.
    ConstantSizeMove = 2 * all > 0 ? 2 * all : 1;
}

// ---------------------------------------------------------------------------
// Spreading a state over the max cluster

void SA_ClusteringSolver::DistributeSolutionAfterSubchain()
{
    if (DoDistrSolAfterSubchain == NO || actual_cluster == maxcluster) return;
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    int root = -1;
    if (me[actual_cluster] == 0) {
        MPI_Comm comm = masters[actual_cluster];
        int n_masters = 1;
        int rank = 0;
        MPI_Comm_size(comm, &n_masters);
        MPI_Comm_rank(comm, &rank);
        if (DoDistrSolAfterSubchain == RANDOM) {
            // Every master draws, so that the streams stay in step; the
            // chief's draw is used.
            root = rand_int(nproc[maxcluster]);
        } else {
            // The costs arrive in rank order at rank 0 of the masters, which is the chief; the
            // other masters only need a valid pointer. Their root stays at -1 until the broadcast
            // below.
            const float mine = P->GetCost(*State);
            std::vector<float> costs(static_cast<size_t>(rank == 0 ? n_masters : 1));
            MPI_Gather(&mine, 1, MPI_FLOAT, costs.data(), 1, MPI_FLOAT, 0, comm);
            if (rank == 0) {
                int index = 0;
                float best = costs[0];
                for (int i = 1; i < n_masters; ++i)
                    if (cooler.Better(costs[static_cast<size_t>(i)], best)) {
                        best = costs[static_cast<size_t>(i)];
                        index = i;
                    }
                // BEST keeps the index just found. So does BOLTZMANN at a temperature of 0, where
                // the division in the exponent would not be possible.
                const float T = cooler.GetT();
                if (DoDistrSolAfterSubchain == BOLTZMANN && T > 0.0f) {
                    std::vector<double> sums(static_cast<size_t>(n_masters));
                    double sum = 0.0;
                    for (int i = 0; i < n_masters; ++i) {
                        // Each state is weighted by its distance from the best cost. For costs 10
                        // and 12 at T = 2 the weights are 1 and about 0.37, so the running sums
                        // are 1 and 1.37, and a draw picks the best state in about 73 of 100
                        // cases.
                        sum += std::exp(-std::fabs(static_cast<double>(best) -
                                                   costs[static_cast<size_t>(i)]) /
                                        static_cast<double>(T));
                        sums[static_cast<size_t>(i)] = sum;
                    }
                    const double rnd = rand_float() * sum;
                    // Takes the first state whose running sum is not below the draw. The limit
                    // n_masters - 1 keeps the index inside the table even if rounding puts the
                    // draw above the last sum.
                    index = 0;
                    while (index < n_masters - 1 && rnd > sums[static_cast<size_t>(index)]) ++index;
                }
                // The index counts masters, but the broadcast needs a rank of the max cluster. In
                // a max cluster of 8 at level 1 the masters are ranks 0, 2, 4 and 6, so index 2
                // becomes root 4.
                MPI_Group_translate_ranks(masters_group[static_cast<size_t>(actual_cluster)], 1,
                                          &index, cluster_group, &root);
            }
        }
    }
    MPI_Bcast(&root, 1, MPI_INT, 0, cluster[maxcluster]);
    if (!BcastSolution(*State, root, cluster[maxcluster], me[maxcluster]))
        Fatal("SA_ClusteringSolver: the distributed state did not reach this process");
    // The root's scheduler already knows the energy of this state. All the others have a new state
    // and must update their energy, and perhaps their best solution.
    if (me[maxcluster] != root) TakeNewState();
}

// Called directly after the level has risen, when the members of the new cluster come from two
// clusters with different states. One of the states is dropped as the current one; a better one
// found earlier remains in BestSolution of its finder.
void SA_ClusteringSolver::DistributeSolutionAfterClustering()
{
    if (nproc[actual_cluster] < 2) return;
    // The last rank supplies the state. When {0,1} and {2,3} have become one cluster, rank 3 is
    // the root and ranks 0 and 1 continue from the state of the other half.
    int root = nproc[actual_cluster] - 1;
    MPI_Bcast(&root, 1, MPI_INT, 0, cluster[actual_cluster]);
    if (!BcastSolution(*State, root, cluster[actual_cluster], me[actual_cluster]))
        Fatal("SA_ClusteringSolver: the state of the new cluster did not reach this process");
    if (me[actual_cluster] != root) TakeNewState();
}

// ---------------------------------------------------------------------------
// The clustering decision model

void SA_ClusteringSolver::MeasureCommTimes(int start_cluster, int end_cluster)
{
    if (start_cluster < 0 || end_cluster < start_cluster || end_cluster > ncluster) {
        std::cout << "Internal error in SA_ClusteringSolver::MeasureCommTimes - boundaries error!"
                  << std::endl;
        return;
    }
    const int saved = actual_cluster;
    // All members start from the same state, because the rounds exchange real moves, which in move
    // mode can be applied only to a common state.
    if (nproc[end_cluster] > 1 &&
        !BcastSolution(*State, 0, cluster[end_cluster], me[end_cluster]))
        Fatal("SA_ClusteringSolver: the measurement's start state did not reach this process");
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    for (int k = 1; k >= 0; --k) {
        for (int l = end_cluster; l >= start_cluster; --l) {
            // The communication methods take the cluster from actual_cluster, so it has to follow
            // the level being measured; the saved value is restored at the end.
            actual_cluster = l;
            comm_times[k][l] = 0.0;
            MPI_Barrier(cluster[l]);
            const int n = nproc[l];
            for (int j = 0; j < n * FACTOR; ++j) {
                // The role of the finder moves round the cluster, so that the mean does not depend
                // on one member's position. With 4 members in round 1 it falls to rank 3, since (1
                // + 3) % 4 is 0. Over the 40 rounds each member has it 10 times.
                const bool founder = k == 1 && (n < 2 || (j + me[l]) % n == 0);
                double elapsed = 0.0;
                int result;
                // A call may end with the other outcome than the one being measured, so the step
                // is repeated until the result fits k. Only the time of the last call is counted.
                do {
                    P->GetNeighbor(*State, cooler.GetRelativeT());
                    P->GetCost(*State);
                    if (!founder) P->ResetSolution(*State);
                    int dummy = 0;
                    const double t = MPI_Wtime();
                    result = (this->*CommunicateInCluster_fp)(founder ? 1 : 0, ChooseMove,
                                                              CommunicationMode, dummy);
                    elapsed = MPI_Wtime() - t;
                } while (result != k);
                comm_times[k][l] += elapsed;
            }
            comm_times[k][l] /= static_cast<double>(n * FACTOR);
            // Messages still under way are collected before the next level or outcome is measured,
            // as they would otherwise disturb its rounds.
            sync[l]->Quiesce();
        }
    }
    actual_cluster = saved;
}

// Copies the measured times and cluster sizes into a separate object, so the model works on a
// fixed snapshot. It holds the times measured before the run for every level, and those of the
// last subchain for the current level.
ClusteringMeasurements SA_ClusteringSolver::Measurements() const
{
    ClusteringMeasurements m;
    for (int l = 0; l < MAXGROUPS; ++l) {
        m.nproc[l] = nproc[l];
        for (int k = 0; k < 2; ++k) m.comm[k][l] = comm_times[k][l];
    }
    m.current = actual_cluster;
    m.current_comm[0] = mes_comm_time[0];
    m.current_comm[1] = mes_comm_time[1];
    m.trial = time_trans;
    m.reset = time_reset;
    return m;
}

double SA_ClusteringSolver::EstimateT(int clstr, double e_clstr)
{
    return ClusteringModel(Measurements()).EstimateT(clstr, e_clstr);
}

double SA_ClusteringSolver::EstimateDilation(int clstr, double e_one, double e_clstr)
{
    return ClusteringModel(Measurements()).EstimateDilation(clstr, e_one, e_clstr, std::cout);
}

bool SA_ClusteringSolver::BetterEffSp(int clstr, double e_single, double e_first, double e_second)
{
    return ClusteringModel(Measurements())
        .BetterEffSp(clstr, e_single, e_first, e_second, std::cout);
}

// Decides in the chief whether the clusters should grow by one level; all other processes get 0.
// The acceptance and update ratios come from the statistics collected for the last subchain, so
// those must be gathered first. An undecided model and one that says it is too early both mean
// staying at the level.
int SA_ClusteringSolver::DoClustering()
{
    if (me[maxcluster] != 0) return 0;
    SA_ClusteringScheduler& cooler = *ClusterCooler();
    const double a = cooler.GetMeanAcceptRatio();
    const ClusteringDecision d =
        ClusteringModel(Measurements())
            .Decide(maxcluster, cooler.GetMeanUpdateRatio(), a, MinEff, VerboseMode != 0, std::cout);
    if (!d.decided) return 0;
    const int l = actual_cluster;
    if (myrank == 0) {
        // The last estimate of e0 printed here is the expected number of parallel steps until one
        // of n processes accepts, 1 / (1 - (1 - a)^n). For a = 0.1 and 4 processes this is 1 / (1
        // - 0.6561), about 2.9, against 10 for a single process.
        std::cout << cooler.GetTotalIter() << " " << cooler.GetE() << " " << cooler.GetBestE() << " "
                  << cooler.GetT() << " Clstr " << l << " gemessen t0= "
                  << (measured_n > 0 ? measured_t0 / measured_n : 0.0) << " e0= "
                  << (measured_n > 0 ? measured_e0 / measured_n : 0.0) << " errechnet e0= " << d.e0
                  << " geschaetzt t0= " << d.t0 << " e0= "
                  << 1.0 / (1.0 - std::pow(1.0 - a, static_cast<double>(nproc[l])));
        // At the top level there is no next cluster to estimate, so fixed values fill the columns
        // and the line keeps its form.
        if (!d.top)
            std::cout << " t1= " << d.t1 << " e1= " << d.e1 << " e1u= " << d.e1u << " e1a= " << d.e1a;
        else
            std::cout << " t1= " << 0 << " e1= " << 1 << " e1u= " << 1 << " e1a= " << 1;
        std::cout << " e_single= " << d.e_single << std::endl;
    }
    // This test comes before the use of rise, so a model that asks for growth is still overruled
    // when it is too early.
    if (d.too_early) {
        std::cout << "Don't cluster too early!\n";
        return 0;
    }
    return d.rise ? 1 : 0;
}

// Prints, per level, how costly the communication is compared with a step of a single process. A
// ratio of 2 means that communicating takes twice as long as trial and level 0 communication
// together. For a rejected trial the time of undoing it is part of the step as well.
void SA_ClusteringSolver::OutputLambdas(int procnr)
{
    if (myrank != procnr || ncluster <= 0) return;
    std::cout << "n" << procnr << ": Verhaeltnisse von der Verteilungs- zu Uebergangszeiten sind:\n";
    for (int i = 1; i <= ncluster; ++i)
        std::cout << "In Cluster[" << i << "]=" << comm_times[1][i] / (time_trans + comm_times[1][0])
                  << "\t bzw " << comm_times[0][i] / (time_trans + time_reset + comm_times[0][0])
                  << " fuer nicht-akzeptierten Uebergang" << std::endl;
    std::cout << std::endl;
}

void SA_ClusteringSolver::EstimateClusteringPoints()
{
    if (myrank != 0 || ncluster < 1) return;
    std::cout << "DIES IST EINE VERAELTETE ABSCHAETZUNG!\n"
              << "Pruefe den voraussichtlichen Zeitpunkt der Veraenderung des Clusterungslevels:\n";
    const double chain_length = std::ceil(P->GetLocalN());
    int level = 0;
    double erw = 1.0;
    do {
        // An expected number of trials erw per move corresponds to an acceptance ratio of 1 / erw.
        // For erw = 10 the rejection ratio p is 0.9, so one process needs 10 steps and a cluster
        // of two 1 / (1 - 0.81), about 5.3.
        const double p = 1.0 - 1.0 / erw;
        const double ea = 1.0 / (1.0 - std::pow(p, static_cast<double>(nproc[level]) / nproc[0]));
        const double eb = 1.0 / (1.0 - std::pow(p, static_cast<double>(nproc[level + 1]) / nproc[0]));
        const double ta = EstimateT(level, ea);
        if (ta > 0.0 && EstimateT(level, eb) / ta > MinEff) {
            std::cout << level << " ->" << level + 1 << " bei Erwartungswert auf einem Proc=" << erw
                      << std::endl;
            ++level;
        }
        // The search goes on until the top level is reached or erw gets to ten times the chain
        // length, so it ends even when no further rise pays off.
        erw += 1.0;
    } while (level < ncluster && erw < 10.0 * chain_length);
    if (level == 0)
        std::cout << "Keine Veraenderung sinnvoll bis zum Erwartungswert auf einem Proc=" << erw
                  << " ,Kettenlaenge=" << chain_length << std::endl;
    std::cout << std::endl;
    if (level != 0) std::cout << std::endl;
}

float SA_ClusteringSolver::ComputeLoopFactor()
{
    // The loop factor belongs to the parallel schedule after Aarts; any other
    // schedule has none, so the search is refused before anything is run,
    // in every process alike (all of them hold the same kind of schedule).
    SA_AartsScheduler* aarts = ClusterCooler()->LoopFactorSchedule();
    if (aarts == nullptr) {
        if (myrank <= 0)
            std::cout << "ClusteringSolver computes loop factor: the scheduler has no loop "
                         "factor (SA_AartsScheduler needed)!\n";
        RunStatus = 1;
        return -1.0f;
    }
    if (myrank <= 0) std::cout << "ClusteringSolver computes loop factor " << std::flush;
    // 198 complete runs with the loop factors 1, 1.5, ..., 99.5; each writes
    // its own log line and solution like a single clustered run.
    float cost = -1.0f;
    for (int step = 0; step < 198; ++step) {
        aarts->SetLoopFactor(1.0f + 0.5f * static_cast<float>(step));
        cost = ClusteredAnn();
        // A run that could not start (refused exchange) ends the search in
        // every process at the same step.
        if (RunStatus != 0 || SA_RunInterrupted()) return cost;
        if (myrank <= 0) std::cout << "." << std::flush;
        // The schedule has reached its end in the run just finished, so it is put back before the
        // next factor is tried. The returned cost is that of the last run, not the best over all
        // factors.
        aarts->Reset();
    }
    if (myrank <= 0) std::cout << std::endl;
    return cost;
}
