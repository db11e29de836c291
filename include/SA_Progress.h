// Progress lines of a running annealing, for a user who watches the run:
// at most one line every so many seconds of wall time, each with the
// elapsed time, the temperature, the current and the best cost, the share
// of proposals accepted since the line before, the proposals so far, and,
// when the run has a time limit or a proposal budget, the share of it done
// and an estimate of the seconds left.
//
// The solvers make one at the start of the annealing from the "progress"
// keyword of the SA_Solver section and offer it the scheduler at the end of
// every chain; in a parallel job only process 0 prints. A line looks like
//
//   progress 12.0 s: T=46.58 cost=270368 best=269526 accepted=0.0130 proposals=115414215 done=45.1% left=14.6 s
//
// ("done" and "left" only with a time limit or a proposal budget).
//
// For scripts the same figures come as one JSON object a line
//
//   {"elapsed":12.0,"T":46.58,"cost":270368,"best":269526,"accepted":0.013,"proposals":115414215,"done":45.1,"left":14.6}
//
// or as CSV rows under a header line "elapsed,T,cost,best,accepted,proposals,done,left"
// ("progressformat"), on standard output or in a file of their own
// ("progressfile"). Without a budget, "done" and "left" are left out of an
// object and empty in a row.
#ifndef QUENCHEL_SA_PROGRESS_H
#define QUENCHEL_SA_PROGRESS_H

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

class SA_Scheduler;

class SA_Progress {
public:
    // A source of wall-clock seconds (any fixed origin).
    using WallClock = double (*)();

    // Lines at most every `interval` seconds of wall time on out; an
    // interval of 0 or less prints nothing. clock null: the steady clock.
    explicit SA_Progress(double interval, std::ostream& out, WallClock clock = nullptr);

    // The forms of a line.
    enum class Form { Text, Json, Csv };

    // What the SA_Solver section says of progress lines.
    struct Settings {
        double interval = 0.0;  // "progress"; 0: none
        Form form = Form::Text; // "progressformat"
        std::string file;       // "progressfile"; empty: standard output
    };
    // Lines as the settings say, or none at all when this process does not
    // print (`prints` false). A file is made anew at the start; one that
    // cannot be opened leaves the lines on out, with a message.
    SA_Progress(const Settings& settings, bool prints, std::ostream& out, WallClock clock = nullptr);
    ~SA_Progress();

    // The words of "progressformat" ("text", "json", "csv"); false for
    // any other word.
    static bool FormFromWord(const std::string& word, Form& form);

    bool Enabled() const { return interval_ > 0.0; }

    struct Figures;
    // Also hands the figures of every line to listener (the solver's
    // observers), every `interval` seconds when this object prints no lines
    // itself; before Start.
    using Listener = std::function<void(const Figures&)>;
    void Listen(double interval, Listener listener);

    // The start of the annealing: the elapsed time counts from here, and
    // the first line comes one interval later.
    void Start(SA_Scheduler& scheduler);

    // At the end of a chain (after the temperature step): prints a line
    // when an interval has passed since the last one (or the start), and
    // hands its figures to the listener. Returns true when a line was due.
    bool AtChainEnd(SA_Scheduler& scheduler);

    // The figures of one line.
    struct Figures {
        double elapsed = 0.0;     // wall seconds since Start
        float temperature = 0.0f;
        float cost = 0.0f;
        float best = 0.0f;
        double accepted = 0.0;    // share of the proposals since the last line
        unsigned long proposals = 0;
        double done = -1.0;       // share of the budget done, in [0, 1]; < 0: no budget
        double left = -1.0;       // estimated wall seconds left; < 0: unknown
    };
    // The line (without its line break).
    static std::string Format(const Figures& figures);
    static std::string FormatJson(const Figures& figures);
    static std::string FormatCsv(const Figures& figures);
    // The first line of the CSV form.
    static const char* CsvHeader();

    // The share of its budget that the scheduler has spent: the larger of
    // the processor time used against its time limit and, for a schedule
    // with a proposal budget, the proposals made against it; -1 when it
    // has neither.
    static double BudgetDone(SA_Scheduler& scheduler);

private:
    double Now() const;

    double interval_;
    bool prints_;
    Listener listener_;
    Form form_ = Form::Text;
    std::unique_ptr<std::ofstream> file_;
    std::ostream* out_;
    WallClock clock_;
    double start_ = 0.0;
    double last_ = 0.0;
    unsigned long last_proposals_ = 0;
    unsigned long last_accepts_ = 0;
};

#endif
