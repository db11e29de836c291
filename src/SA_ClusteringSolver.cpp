// The clustering solver: MPI start, the cluster hierarchy and its
// communicators, the configuration section, the display, the log fragment,
// the self-test and the dispatch of the algorithms.
#include "SA_ClusteringSolver.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ConfigTokens.h"
#include "SA_ClusteringScheduler.h"
#include "SA_EasyScheduler.h"
#include "rngs.h"
#include "util_salib.h"

namespace {

const char* const kReader = "SA_ClusteringSolver::ReadConfig";

// MPI_Initialized stays true after MPI_Finalize, so both questions are needed to know whether MPI
// calls are still allowed.
bool MPIRunning()
{
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (!initialized) return false;
    int finalized = 0;
    MPI_Finalized(&finalized);
    return !finalized;
}

// The schedules a clustering solver accepts, by their name in the
// configuration; null: not part of this build. The created scheduler reads
// its own section.
struct SchedulerEntry {
    const char* name;
    SA_ParScheduler* (*create)();
};
const SchedulerEntry kSchedulers[] = {
    {"SA_EasyScheduler", [] { return static_cast<SA_ParScheduler*>(new SA_EasyScheduler()); }},
    {"SA_AartsScheduler", nullptr},
    {"SA_TimeScheduler", nullptr},
};

// A null result means an unknown name. An entry whose create is null is a known name that cannot
// be built; ReadSection has a separate message for it.
const SchedulerEntry* FindScheduler(const std::string& name)
{
    for (const SchedulerEntry& entry : kSchedulers)
        if (name == entry.name) return &entry;
    return nullptr;
}

// The predefined communicators must not be freed. The handle is set to null in any case, so a
// second call on it does nothing.
void FreeComm(MPI_Comm& comm)
{
    if (comm != MPI_COMM_NULL && comm != MPI_COMM_WORLD && comm != MPI_COMM_SELF)
        MPI_Comm_free(&comm);
    comm = MPI_COMM_NULL;
}

const char* ChooseMoveName(EXCHANGE_MODE m)
{
    switch (m) {
    case FIRST: return "first";
    case BEST: return "best";
    case RANDOM: return "random";
    case BOLTZMANN: return "boltzmann";
    default: return "first";
    }
}

}  // namespace

// The order of the steps matters: MPI has to run before the world size and the rank can be asked,
// the rank selects the random stream, and DefineCluster then splits the world communicator. All
// processes of the job have to construct their solver, since DefineCluster and the barrier are
// collective.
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
    // Null handles mark the levels that are not built. FreeComm relies on this in DefineMasters
    // and in the destructor, which goes over all MAXGROUPS entries whatever the number of
    // processes.
    for (int i = 0; i < MAXGROUPS; ++i) {
        cluster[i] = MPI_COMM_NULL;
        masters[i] = MPI_COMM_NULL;
        sync[i] = nullptr;
        end_chain[i] = nullptr;
    }

    saclustsolvoutput.EnableLevelNumbers(0);
    saclustsolvoutput.EnableIdentifier(1);
    saclustsolvoutput.SetOutputLevel(10);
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

    // First come, first served is the start setting. The keywords CommunicateInCluster and
    // ChooseMove can replace it while the section is read.
    CommunicateInCluster_fp = &SA_ClusteringSolver::CommunicateInClusterAsyncFirst;

    // MPI may be initialized only once in a process, so a program that has already done it keeps
    // its own initialization.
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (initialized) {
        std::cout << "MPI bereits initialisiert!" << std::endl;
    } else {
        std::cout << "MPI nicht initialisiert! Initialisiere MPI..." << std::endl;
        std::cout << "argc " << *argc << std::endl;
        for (int i = 0; i < *argc; ++i) std::cout << "argv[" << i << "] " << (*argv)[i] << std::endl;
        MPI_Init(argc, argv);
        std::cout << "MPI erfolgreich initialisiert!" << std::endl;
    }

    GuardWorldSize("SA_ClusteringSolver");
    int world_rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &world_rank);
    // Process r draws from stream r. The streams were seeded from the
    // clock at start-up; "randomseed N", read later, seeds stream 0 with N
    // and derives all others from it, so a seeded job repeats exactly.
    myrank = world_rank;
    if (myrank >= 0) Select_Stream(myrank);

    int len = 0;
    MPI_Get_processor_name(processor_name, &len);
    // Ends the text even if the name fills the whole buffer.
    processor_name[sizeof processor_name - 1] = '\0';
    std::cout << "Process " << myrank << " is alive on " << processor_name << std::endl;

    DefineCluster();
    // No process leaves the constructor before the others have built their clusters too.
    MPI_Barrier(MPI_COMM_WORLD);
}

SA_ClusteringSolver::~SA_ClusteringSolver()
{
    // Groups and communicators can be freed only between MPI_Init and MPI_Finalize. If the job has
    // already finalized MPI, their handles are simply dropped.
    if (MPIRunning()) {
        // Filled by DefineMasters on the first process of a max cluster; on the others the vector
        // is empty and the loop does nothing.
        for (MPI_Group& g : masters_group)
            if (g != MPI_GROUP_NULL) MPI_Group_free(&g);
        if (cluster_group != MPI_GROUP_NULL) MPI_Group_free(&cluster_group);
        for (int i = 0; i < MAXGROUPS; ++i) {
            FreeComm(cluster[i]);
            FreeComm(masters[i]);
        }
        FreeComm(chiefs);
        // Ends MPI for the whole process, also when the program and not the constructor had
        // started it. Code that runs after the solver is destroyed must make no further MPI
        // communication calls.
        MPI_Finalize();
    }
    DeleteSynchronizers();
    delete move;
    delete StateBuffer;
}

SA_Output* SA_ClusteringSolver::GetSolverOutput()
{
    // The result of the base class is not used: its table is already linked behind the own one by
    // the constructor.
    SA_Solver::GetSolverOutput();
    return &saclustsolvoutput;
}

// The cast is not checked. Callers must be sure that the configured scheduler derives from
// SA_ClusteringScheduler.
SA_ClusteringScheduler* SA_ClusteringSolver::ClusterCooler()
{
    return static_cast<SA_ClusteringScheduler*>(Cooler);
}

// Rank 0 of a cluster is its master, and the master that is also rank 0 of the max cluster is the
// chief. With 8 processes and maxcluster 2, at level 1 process 4 is CHIEF, process 2 is MASTER and
// process 3 is SLAVE. Above maxcluster, or before it is set, there is no chief and rank 0 counts
// as MASTER.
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
    // The hierarchy is built once; -1 means that this has not happened yet.
    if (ncluster != -1) return;
    int np = 1;
    int rank = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    // The number of levels above the single process is the logarithm rounded up: 8 processes give
    // 3, and 6 give 2 from the logarithm and one more because 6 is no power of two.
    ncluster = static_cast<int>(log2(static_cast<unsigned int>(np)));
    if (!ist2pot(static_cast<unsigned int>(np))) ++ncluster;

    nproc[ncluster] = np;
    me[ncluster] = rank;
    // A duplicate has its own communication context, so the solver's messages cannot be mistaken
    // for others sent over MPI_COMM_WORLD.
    MPI_Comm_dup(MPI_COMM_WORLD, &cluster[ncluster]);
    BindSync(ncluster);

    int mask = zwei_hoch(ncluster - 1);
    // A pass splits the clusters of the level above by one bit, as the higher bits were dealt with
    // before. Six processes give {0,1,2,3} and {4,5} with mask 4, then {0,1}, {2,3} and {4,5} with
    // mask 2, then single processes with mask 1. A cluster may thus be smaller than two to the
    // power of its level. The loop must run downwards, because it splits cluster[i + 1].
    for (int i = ncluster - 1; i >= 0; --i) {
        // Ranks that agree in every bit from bit i upwards form a cluster.
        MPI_Comm_split(cluster[i + 1], mask & rank, rank, &cluster[i]);
        // The key of the split is the world rank, so the lowest world rank of a cluster becomes
        // its rank 0 and thereby its master.
        MPI_Comm_size(cluster[i], &nproc[i]);
        MPI_Comm_rank(cluster[i], &me[i]);
        // Both colours yield a communicator: the masters share one and the remaining processes
        // share another. Whether a process is a master must therefore be read from me[i] and not
        // from masters[i] being null. No masters communicator is made here for the top level.
        MPI_Comm_split(cluster[ncluster], me[i] == 0 ? 1 : 0, rank, &masters[i]);
        BindSync(i);
        mask /= 2;
    }
}

// Takes effect once; a later call is refused with a message. A value outside 0 to ncluster selects
// the whole hierarchy. DefineMasters splits communicators, so all processes have to call this
// together and with the same value.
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

void SA_ClusteringSolver::DefineMasters()
{
    // The level is used as an index below, and a wrong one on a single process would leave the
    // others waiting in the splits. So the whole job is aborted.
    if (maxcluster < 0 || maxcluster > ncluster) {
        std::cout << "In SA_ClusteringSolver::DefineMasters : very bad error! Exiting !!\n" << std::endl;
        std::cout.flush();
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    // Replaces the communicators from DefineCluster, which joined the masters of the entire job,
    // up to and including level maxcluster. The levels above keep theirs.
    for (int i = maxcluster; i >= 0; --i) {
        // Only the masters of this max cluster, in its rank order.
        FreeComm(masters[i]);
        MPI_Comm_split(cluster[maxcluster], me[i] == 0 ? 1 : 0, me[maxcluster], &masters[i]);
        BindEndChain(i);
    }
    FreeComm(chiefs);
    // The chiefs all have the key 0, and MPI orders equal keys by the rank in the old
    // communicator, so they stand in the order of their world ranks. The other processes receive a
    // communicator of their own, which is not one of chiefs.
    MPI_Comm_split(cluster[ncluster], me[maxcluster] == 0 ? 1 : 0, me[maxcluster], &chiefs);
    // The groups are kept on the chiefs alone; the others leave masters_group empty and
    // cluster_group null. There is no collective call after this point, so leaving early blocks
    // nobody.
    if (me[maxcluster] != 0) return;

    masters_group.assign(static_cast<size_t>(maxcluster), MPI_GROUP_NULL);
    for (int j = 0; j < maxcluster; ++j) MPI_Comm_group(masters[j], &masters_group[j]);
    MPI_Comm_group(cluster[maxcluster], &cluster_group);
}

// Prints the world ranks of the members of a cluster and of the masters communicator. The gathers
// are collective, so all members have to call it for the same level; the flag all merely decides
// whether processes other than rank 0 print as well. A level outside the hierarchy is ignored.
void SA_ClusteringSolver::ShowCluster(int act_cl, bool all)
{
    if (act_cl < 0 || act_cl > ncluster) return;
    // Tables of 32 entries, larger when a communicator has more members.
    int csize = 1;
    int msize = 1;
    MPI_Comm_size(cluster[act_cl], &csize);
    // The top level has no masters communicator until DefineMasters has built one, and MPI calls
    // on a null communicator are errors.
    const bool have_masters = masters[act_cl] != MPI_COMM_NULL;
    if (have_masters) MPI_Comm_size(masters[act_cl], &msize);
    std::vector<int> members(static_cast<size_t>(csize > 32 ? csize : 32), -1);
    // The value -1 marks unused entries. The output loop below runs over the whole table and skips
    // them, so they need to be set beforehand.
    std::vector<int> master_ranks(static_cast<size_t>(msize > 32 ? msize : 32), -1);
    MPI_Allgather(&me[ncluster], 1, MPI_INT, members.data(), 1, MPI_INT, cluster[act_cl]);
    if (have_masters)
        MPI_Allgather(&me[ncluster], 1, MPI_INT, master_ranks.data(), 1, MPI_INT, masters[act_cl]);
    // Must stay behind the gathers: a process that returned earlier would leave its cluster
    // waiting.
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
    // Calls for all levels on all processes, in the same order, as the collective calls inside
    // require.
    for (int level = 0; level <= ncluster; ++level) ShowCluster(level, false);
}

// ---------------------------------------------------------------------------
// Configuration

int SA_ClusteringSolver::ReadConfig(std::istream& config)
{
    int ok = ReadSection(config);
    // These two checks need the complete section, since a scheduler and a data file may be named
    // anywhere in it. They are skipped after a failed reading, which has its own messages.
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
    // The value -1 means that the section named no max cluster; RunAnnealing then takes the whole
    // hierarchy.
    if (requested_maxcluster >= 0) SetMaxCluster(requested_maxcluster);
    return 1;
}

int SA_ClusteringSolver::ReadSection(std::istream& config)
{
    return ReadConfigSection(
        config, kReader, "Config file section for SA_ClusteringSolver does not begin with {!\n",
        [&](const std::string& tok) {
            // Handled before the keywords with a value, because a nested section follows and its
            // opening brace must be left for SA_Solver::ReadConfig.
            if (tok == "SA_Solver") {
                if (!SA_Solver::ReadConfig(config)) {
                    std::cout << "ReadConfing for Solver failed!\n";
                    return SectionStep::Fail;
                }
                return SectionStep::Next;
            }
            // A new keyword with a value has to be entered here and also get its own branch below.
            // The last branch tests no name and would treat it as ChooseMove.
            const bool takes_value =
                tok == "SA_Scheduler" || tok == "algorithm" || tok == "CommunicateInCluster" ||
                tok == "CommunicationMode" || tok == "Equilibrium" || tok == "ConstantSizeMove" ||
                tok == "MinEff" || tok == "MaxCluster" || tok == "ExchangeFunctions" ||
                tok == "DistributeSolutionAfterSubchain" || tok == "ChooseMove";
            if (!takes_value) {
                std::cout << "In SA_ClusteringSolver::ReadConfig unrecognized keyword \"" << tok
                          << "\"" << std::endl;
                // Just the keyword itself is skipped. If a value follows it, the loop takes that
                // for the next keyword and reports it too.
                return SectionStep::Next;
            }
            std::string value;
            // The keyword was the last token of the input or its value was refused as too long;
            // either way the section cannot be completed.
            if (!ReadConfigToken(config, value, kReader)) return SectionStep::Fail;

            if (tok == "SA_Scheduler") {
                const SchedulerEntry* entry = FindScheduler(value);
                if (entry == nullptr) {
                    std::cout << "Unknown Scheduler " << value << "!\n";
                    return SectionStep::Fail;
                }
                if (entry->create == nullptr) {
                    std::cout << "Scheduler " << value << " is not available in this build!\n";
                    return SectionStep::Fail;
                }
                // The scheduler is installed first and then reads its own section from the same
                // stream, through Cooler. Its keywords must therefore follow directly after its
                // name.
                SetScheduler(entry->create());
                if (!Cooler->ReadConfig(config)) {
                    std::cout << "ReadConfing for Scheduler failed!\n";
                    return SectionStep::Fail;
                }
            } else if (tok == "algorithm") {
                SetAlgorithm(value.c_str());
            } else if (tok == "CommunicateInCluster") {
                // Other values leave the setting as it is, without a message. The order relative
                // to ChooseMove does not matter: "Group" replaces either asynchronous protocol,
                // and ChooseMove exchanges the first-come one alone, so it keeps "Group".
                if (value == "Group") CommunicateInCluster_fp = &SA_ClusteringSolver::CommunicateInCluster;
            } else if (tok == "CommunicationMode") {
                if (value == "Solution") {
                    CommunicationMode = SOLUTION;
                } else if (value == "Move") {
                    CommunicationMode = MOVE;
                } else {
                    std::cout << "In SA_ClusteringSolver::ReadConfig unrecognized keyword \"" << value
                              << "\" for CommunicationMode! Leaving default mode Solution.\n";
                }
            } else if (tok == "Equilibrium") {
                if (value == "Local") {
                    GlobalEquilibrium = NOSYNC;
                } else if (value == "Global") {
                    GlobalEquilibrium = ASYNC;
                } else {
                    std::cout << "In SA_ClusteringSolver::ReadConfig unrecognized keyword \"" << value
                              << "\" for Equilibrium! Leaving default mode Global.\n";
                }
            } else if (tok == "ConstantSizeMove") {
                // Any value but 0 means yes, which is also how ShowConfig tests it; other words
                // than "yes" change nothing.
                if (value == "yes") ConstantSizeMove = -1;
            } else if (tok == "MinEff") {
                const double v = ConfigTokenToDouble(value);
                // Values above 1 are no efficiency but select the rule of the largest speedup
                // times efficiency, the start value 1.1 among them. A value such as 0.7 asks for
                // the largest cluster with at least this efficiency, and 0 for the smallest tau_0.
                // An undefined number fails the comparisons and is refused.
                if (v >= 0.0 && v <= 1.1) {
                    MinEff = v;
                } else {
                    std::cout << "Bad value for MinEff in the config file! Leaving default: "
                                 "clustering to maximize speedup*efficiency!"
                              << std::endl;
                }
            } else if (tok == "MaxCluster") {
                // The communicators of the max clusters are built once all
                // processes have read their configuration (a collective
                // here would wait for a process whose reading failed).
                const int mc = ConfigTokenToInt(value);
                // With 8 processes ncluster is 3, so a MaxCluster of 5 or -2 becomes 3 and is
                // reported below.
                const int use = (mc < 0 || mc > ncluster) ? ncluster : mc;
                // The first setting counts; a second one is refused, in keeping with
                // SetMaxCluster, which works once.
                if (requested_maxcluster != -1)
                    std::cout << "Changing of MaxCluster is not implemented jet; sorry !\n";
                else
                    requested_maxcluster = use;
                if (use != mc)
                    std::cout << "Bad value " << mc
                              << " for MaxCluster in the config file! Leaving default "
                              << requested_maxcluster << std::endl;
            } else if (tok == "ExchangeFunctions") {
                if (value == "MPI") BcastFkt = PROBLEM;
            } else if (tok == "DistributeSolutionAfterSubchain") {
                if (value == "no") {
                    DoDistrSolAfterSubchain = NO;
                } else if (value == "boltzmann") {
                    DoDistrSolAfterSubchain = BOLTZMANN;
                } else if (value == "random") {
                    DoDistrSolAfterSubchain = RANDOM;
                } else if (value == "best") {
                    DoDistrSolAfterSubchain = BEST;
                } else {
                    std::cout << "Bad value " << value
                              << " for DistributeSolutionAfterSubchain in the config file! "
                                 "Leaving it unchanged.\n";
                }
            } else {  // "ChooseMove"
                // "no" is a valid word for DistributeSolutionAfterSubchain but not here. Unlike an
                // unknown word, which leaves the present choice, it puts the choice back to first.
                if (value == "no") {
                    std::cout << "Bad value 'no' for ChooseMove in the config file! Leaving default "
                                 "first.\n";
                    ChooseMove = FIRST;
                } else if (value == "boltzmann") {
                    ChooseMove = BOLTZMANN;
                } else if (value == "random") {
                    ChooseMove = RANDOM;
                } else if (value == "first") {
                    ChooseMove = FIRST;
                } else if (value == "best") {
                    ChooseMove = BEST;
                } else {
                    std::cout << "Bad value '" << value << "' for ChooseMove in the config file! "
                              << "Leaving " << ChooseMoveName(ChooseMove) << ".\n";
                }
                // The first-come protocol does not look at costs.
                if (ChooseMove != FIRST &&
                    CommunicateInCluster_fp == &SA_ClusteringSolver::CommunicateInClusterAsyncFirst)
                    CommunicateInCluster_fp = &SA_ClusteringSolver::CommunicateInClusterAsync;
            }
            return SectionStep::Next;
        });
}

void SA_ClusteringSolver::ShowConfig()
{
    // The settings are kept as member function pointers and no flag stands beside them, so the
    // display compares the pointers. A new start function would be shown as "Initial".
    const bool random_start = GetInitialSolution_fp == &SA_Problem::GetRandomSolution;
    // Both asynchronous protocols are shown as "Async"; the ChooseMove line tells which rule
    // applies.
    const bool group = CommunicateInCluster_fp == &SA_ClusteringSolver::CommunicateInCluster;
    std::cout << "SA Konfiguration:" << std::endl;
    std::cout << "\tEingabedatei:      " << DataFileName << std::endl;
    std::cout << "\tAusgabedatei:      " << OutputFileName << std::endl;
    std::cout << "\tStartSolution:     " << (random_start ? "Random" : "Initial") << std::endl;
    if (maxcluster < ncluster)
        std::cout << "\tMaxCluster:        " << maxcluster << " von " << ncluster << std::endl;
    std::cout << "\tClusterComm:       " << (group ? "Group" : "Async") << std::endl;
    std::cout << "\tChooseMove:        "
              << (ChooseMove == FIRST ? "First" : ChooseMove == BEST ? "Best"
                                                  : ChooseMove == RANDOM ? "Random" : "Boltzmann")
              << std::endl;
    std::cout << "\tCommunicationMode: " << (CommunicationMode == MOVE ? "Move" : "Solution") << std::endl;
    std::cout << "\tEquilibrium:       " << (GlobalEquilibrium == ASYNC ? "Global" : "Local") << std::endl;
    // The order of the tests matters: above 1 is the product rule, above 0 a least efficiency, and
    // what remains is 0.
    if (MinEff > 1.0)
        std::cout << "\tClustering:        MAX Speedup*Efficiency\n";
    else if (MinEff > 0.0)
        std::cout << "\tClustering:        MAX size with efficiency >= " << MinEff << std::endl;
    else
        std::cout << "\tClustering:        MIN tau_0\n";
    std::cout << "\tDoDistr:           "
              << (DoDistrSolAfterSubchain == NO ? "no" : DoDistrSolAfterSubchain == RANDOM ? "random"
                                                 : DoDistrSolAfterSubchain == BEST ? "best" : "bolzmann")
              << std::endl;
    if (ConstantSizeMove != 0) std::cout << "\tConstantSizeMove:  yes\n";
    if (Cooler != nullptr) Cooler->ShowConfig(std::cout);
}

// ---------------------------------------------------------------------------
// Log fragment

void SA_ClusteringSolver::CreateLog(std::ostream& output, MPI_Comm comm)
{
    float mine = P->GetCost(*BestSolution);
    // MPI_Reduce delivers its result on rank 0 alone; the start value keeps best defined on the
    // other processes.
    float best = mine;
    // The best cost is the smallest when minimizing and otherwise the largest.
    MPI_Reduce(&mine, &best, 1, MPI_FLOAT, OptType == Opt::MIN ? MPI_MIN : MPI_MAX, 0, comm);
    int rank = 0;
    int size = 1;
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
    // The other processes still join the scheduler's CreateLog, matching the call of rank 0
    // further down. Without this a collective operation in there would wait for them.
    if (rank != 0) {
        Cooler->CreateLog(output, comm);
        return;
    }
    const bool group = CommunicateInCluster_fp == &SA_ClusteringSolver::CommunicateInCluster;
    output << "Solv=Cluster NPROC=" << size << " F=" << filename(DataFileName) << " Z=" << FileReadTime
           << "/" << InitialSolutionTime << "/" << SATime << "/" << PostprocTime << " StrtSl="
           << (GetInitialSolution_fp == &SA_Problem::GetRandomSolution ? "Rnd" : "Init")
           << " ClstrCmm=" << (group ? "Grp" : "Asnc") << " ChMv="
           << (ChooseMove == FIRST ? "first" : ChooseMove == BEST ? "best"
                                               : ChooseMove == RANDOM ? "rnd" : "boltz")
           << " CommM=" << (CommunicationMode == MOVE ? "Mv" : "Sl") << " Equil="
           << (GlobalEquilibrium == ASYNC ? "Glob" : "Loc") << " MinEff=" << MinEff << " DoDistr="
           << (DoDistrSolAfterSubchain == NO ? "no" : DoDistrSolAfterSubchain == RANDOM ? "rnd"
                                              : DoDistrSolAfterSubchain == BEST ? "best" : "boltz")
           << " ";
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
        // A problem without move objects is not a fault; the result of the base class's tests
        // stands.
        return status;
    }
    // Stops at the first fault and does not start at all if the base class's tests have failed. A
    // fractional length rounds up: 2.5 gives three rounds.
    for (int i = 0; status == 1 && static_cast<double>(i) < static_cast<double>(Length); ++i) {
        std::stringstream stream;
        // BestSolution serves as a second copy of the start state here, so its former content is
        // lost. State receives a neighbour, whose move is written as text and read back into the
        // copy; afterwards both should have the same cost. The copy has to be made before
        // GetNeighbor changes State.
        P->Copy(*State, *BestSolution);
        P->GetNeighbor(*State, 1.0f);
        P->ExtractMove(*State, *m);
        P->OutputMove(stream, *m);
        P->InputApplyMoves(stream, *BestSolution);
        // The tolerance EPSILON allows for rounding, as the two costs may come about by different
        // sequences of operations.
        if (P->GetCost(*BestSolution) - P->GetCost(*State) > EPSILON) {
            status = 0;
            std::cout << "ERROR: the solution \n" << *BestSolution << " didn't went after "
                      << static_cast<const void*>(m) << " into\n" << *State << " as it should!\n";
        }
        P->UpdateSolution(*State);
    }
    delete m;
    return status;
}

// ---------------------------------------------------------------------------
// The run

float SA_ClusteringSolver::RunAnnealing()
{
    const std::string algorithm = Algorithm;
    // Without a configured max cluster every algorithm works with the
    // whole hierarchy (all processes call this together).
    if (maxcluster == -1) SetMaxCluster(ncluster);
    if (algorithm.empty()) {
        if (myrank <= 0) std::cout << "No algorithm specified !\n";
        // EndJob must not return: the empty name would otherwise run on through the comparisons to
        // the second message below.
        EndJob(1);
    }
    // The names are compared exactly, including upper and lower case. These algorithms return
    // their result directly, while "TestProblem" first has to bring the processes to a common
    // verdict.
    if (algorithm == "SeqAlg") return SeqSimAnn();
    if (algorithm == "ClusteredAlg") return ClusteredAnn();
    if (algorithm == "ComputeLoopFactor") return ComputeLoopFactor();
    if (algorithm == "Test") return Test();
    if (algorithm == "TestProblem") {
        // Every process tests on its own; the job fails when one of them
        // found a fault.
        int status = TestProblemImplementation();
        int all = 0;
        // The logical "and" is 0 as soon as one process reports 0, and each process receives it.
        // So they all end the job or all go on.
        MPI_Allreduce(&status, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
        if (!all) EndJob(1);
        // Stands for a passed test and is not a cost.
        return 1.0f;
    }
    if (myrank <= 0) std::cout << "Unknown algorithm " << algorithm << " specified!\n";
    // The function ends without a return value here, which is correct only because EndJob does not
    // come back.
    EndJob(1);
}

// ===========================================================================
// The clustered loop, the state exchange, the synchronizers and the
// clustering decision model. Not part of this build yet: the algorithms
// that need them end the job with a message.

double measured_t0 = 0.0;
double measured_e0 = 0.0;
int measured_n = 0;

// DefineCluster and DefineMasters call these once per level they build. As they do nothing, the
// entries of sync and end_chain keep the null pointers from the constructor.
void SA_ClusteringSolver::BindSync(int) {}
void SA_ClusteringSolver::BindEndChain(int) {}
void SA_ClusteringSolver::DeleteSynchronizers() {}

namespace {
// MPI_Finalize is collective, so all processes have to arrive here, which holds when they run the
// same algorithm. The message comes from rank 0 alone, or from a process whose rank is not set and
// still negative. The output is flushed before MPI is shut down.
[[noreturn]] void NotAvailable(const char* algorithm)
{
    if (myrank <= 0) std::cout << "Algorithm " << algorithm << " is not available yet!\n";
    std::cout.flush();
    int running = 0;
    MPI_Initialized(&running);
    if (running) MPI_Finalize();
    std::exit(1);
}
}  // namespace

// No return statement is needed in these three functions, because NotAvailable is declared
// noreturn and ends the process.
float SA_ClusteringSolver::ClusteredAnn() { NotAvailable("ClusteredAlg"); }
float SA_ClusteringSolver::ComputeLoopFactor() { NotAvailable("ComputeLoopFactor"); }
float SA_ClusteringSolver::Test() { NotAvailable("Test"); }

int SA_ClusteringSolver::CommunicateInCluster(int, EXCHANGE_MODE, COMM_MODE, int&) { return 0; }
int SA_ClusteringSolver::CommunicateInClusterAsync(int, EXCHANGE_MODE, COMM_MODE, int&) { return 0; }
int SA_ClusteringSolver::CommunicateInClusterAsyncFirst(int, EXCHANGE_MODE, COMM_MODE, int&) { return 0; }
int SA_ClusteringSolver::CommunicateInClusterOld(int, EXCHANGE_MODE, COMM_MODE, int&) { return 0; }
int SA_ClusteringSolver::ExchangeState(int, int, COMM_MODE) { return 0; }
int SA_ClusteringSolver::BcastSolution(SA_Solution&, int, MPI_Comm, int) { return 0; }
int SA_ClusteringSolver::BcastApplyMove(SA_Solution&, int, MPI_Comm, int) { return 0; }
int SA_ClusteringSolver::BcastSolution_my(SA_Solution&, int, MPI_Comm, int) { return 0; }
int SA_ClusteringSolver::BcastApplyMove_my(SA_Solution&, int, MPI_Comm, int) { return 0; }
void SA_ClusteringSolver::DistributeSolutionAfterSubchain() {}
void SA_ClusteringSolver::DistributeSolutionAfterClustering() {}
void SA_ClusteringSolver::SetMoveSize() {}
void SA_ClusteringSolver::MeasureCommTimes(int, int) {}
double SA_ClusteringSolver::EstimateT(int, double) { return 0.0; }
double SA_ClusteringSolver::EstimateDilation(int, double, double) { return 0.0; }
bool SA_ClusteringSolver::BetterEffSp(int, double, double, double) { return false; }
int SA_ClusteringSolver::DoClustering() { return 0; }
void SA_ClusteringSolver::OutputLambdas(int) {}
void SA_ClusteringSolver::EstimateClusteringPoints() {}
