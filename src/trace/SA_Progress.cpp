/*
 * Decides at the end of a chain whether a progress report is due and, if so, gathers the
 * scheduler's figures and estimates the time left. The figures go to the chosen stream as a text,
 * JSON or CSV line, and then to a listener if one is set. Start must run before the first
 * AtChainEnd, because it sets the time and counter baselines that the interval and the acceptance
 * share are measured from. Both do nothing while Enabled() is false.
 */
#include "SA_Progress.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "SA_Scheduler.h"

namespace {

// A steady clock does not jump when the system time is changed. Its zero point is arbitrary, so
// only differences of its values mean anything.
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The stream is kept by address and must outlive this object.
SA_Progress::SA_Progress(double interval, std::ostream& out, WallClock clock)
    : interval_(interval), prints_(interval > 0.0), out_(&out),
      clock_(clock != nullptr ? clock : SteadySeconds)
{
}

SA_Progress::SA_Progress(const Settings& settings, bool prints, std::ostream& out, WallClock clock)
    : SA_Progress(prints ? settings.interval : 0.0, out, clock)
{
    form_ = settings.form;
    // Returning before the open keeps a silent object from truncating an existing file.
    if (!Enabled() || settings.file.empty()) return;
    file_ = std::make_unique<std::ofstream>(settings.file, std::ios::out | std::ios::trunc);
    if (*file_) {
        out_ = file_.get();
    } else {
        std::cout << "Cannot open progress file " << settings.file << "! Progress on standard output."
                  << std::endl;
        file_.reset();
    }
}

SA_Progress::~SA_Progress() = default;

// The match is exact, including case; on an unknown word the caller's form keeps its value.
bool SA_Progress::FormFromWord(const std::string& word, Form& form)
{
    static const struct {
        const char* word;
        Form form;
    } forms[] = {{"text", Form::Text}, {"json", Form::Json}, {"csv", Form::Csv}};
    for (const auto& f : forms) {
        if (word == f.word) {
            form = f.form;
            return true;
        }
    }
    return false;
}

void SA_Progress::Listen(double interval, Listener listener)
{
    listener_ = std::move(listener);
    // While printing is on, its interval also paces the listener and the one given here is
    // ignored.
    if (!prints_) interval_ = interval;
}

double SA_Progress::Now() const
{
    return clock_();
}

void SA_Progress::Start(SA_Scheduler& scheduler)
{
    if (!Enabled()) return;
    start_ = last_ = Now();
    last_proposals_ = scheduler.GetTotalIter();
    last_accepts_ = scheduler.GetTotalAccepts();
    if (prints_ && form_ == Form::Csv) *out_ << CsvHeader() << std::endl;
}

// The larger share wins: 4 s of a 10 s limit and 600 of 1000 proposals give 0.6. The result is
// clamped to 0..1, or is -1 when there is no budget at all.
double SA_Progress::BudgetDone(SA_Scheduler& scheduler)
{
    double done = -1.0;
    const long limit = scheduler.GetTimeLimit();
    if (limit >= 0) {
        const double used = static_cast<double>(SA_Scheduler::ProcessorTime() - scheduler.GetStartTime()) /
                            CLOCKS_PER_SEC;
        done = limit > 0 ? used / static_cast<double>(limit) : 1.0;
    }
    // The schedules with a proposal budget.
    unsigned long made = 0, budget = 0;
    if (scheduler.ProposalBudget(made, budget) && budget > 0)
        done = std::max(done, static_cast<double>(made) / static_cast<double>(budget));
    if (done < 0.0) return -1.0;
    return std::min(std::max(done, 0.0), 1.0);
}

bool SA_Progress::AtChainEnd(SA_Scheduler& scheduler)
{
    if (!Enabled()) return false;
    const double now = Now();
    // The baselines stay put here, so the next report covers everything since the last one.
    if (now - last_ < interval_) return false;

    Figures f;
    f.elapsed = now - start_;
    f.temperature = scheduler.GetT();
    f.cost = scheduler.GetE();
    f.best = scheduler.GetBestE();
    f.proposals = scheduler.GetTotalIter();
    // Going from 1000 proposals and 250 accepts to 1500 and 300 gives 50 / 500 = 0.1.
    const unsigned long accepts = scheduler.GetTotalAccepts();
    // Counters only grow within a run; a scheduler that starts them over
    // (a new run of the same scheduler) starts the window over too.
    if (f.proposals >= last_proposals_ && accepts >= last_accepts_ && f.proposals > last_proposals_)
        f.accepted = static_cast<double>(accepts - last_accepts_) /
                     static_cast<double>(f.proposals - last_proposals_);
    // At 30 s elapsed and a quarter done, 30 * 0.75 / 0.25 = 90 s are left.
    f.done = BudgetDone(scheduler);
    // What is left at the pace so far.
    if (f.done > 0.0) f.left = f.elapsed * (1.0 - f.done) / f.done;

    if (prints_) {
        switch (form_) {
        case Form::Text: *out_ << Format(f) << std::endl; break;
        case Form::Json: *out_ << FormatJson(f) << std::endl; break;
        case Form::Csv: *out_ << FormatCsv(f) << std::endl; break;
        }
    }
    // The next interval counts from this report, not from when it was due: with 5 s, a report at 7
    // s is followed by one at 12 s or later.
    last_ = now;
    last_proposals_ = f.proposals;
    last_accepts_ = accepts;
    if (listener_) listener_(f);
    return true;
}

std::string SA_Progress::Format(const Figures& f)
{
    std::ostringstream line;
    line << "progress " << std::fixed << std::setprecision(1) << f.elapsed << " s:";
    // Stream formats stick, so the fixed form set for the seconds must be undone here.
    line << std::defaultfloat << std::setprecision(6) << " T=" << f.temperature << " cost=" << f.cost
         << " best=" << f.best;
    line << std::fixed << std::setprecision(4) << " accepted=" << f.accepted;
    line << " proposals=" << f.proposals;
    if (f.done >= 0.0) {
        line << std::setprecision(1) << " done=" << 100.0 * f.done << "%";
        if (f.left >= 0.0) line << " left=" << f.left << " s";
    }
    return line.str();
}

namespace {

// The figures of the structured forms, in their order and by name: costs
// and temperatures with every digit a float holds, shares and seconds as
// the text line rounds them; a figure the line lacks (no budget) is empty.
std::string Digits(float value)
{
    // Nine significant digits bring any finite float back exactly; 0.1f becomes 0.100000001.
    std::ostringstream o;
    o << std::defaultfloat << std::setprecision(9) << value;
    return o.str();
}
std::string Fixed(double value, int decimals)
{
    std::ostringstream o;
    o << std::fixed << std::setprecision(decimals) << value;
    return o.str();
}
// Header, JSON and CSV all take names and order from this list, so a figure added here appears in
// all three.
std::vector<std::pair<const char*, std::string>> Named(const SA_Progress::Figures& f)
{
    const bool budget = f.done >= 0.0;
    return {{"elapsed", Fixed(f.elapsed, 1)},
            {"T", Digits(f.temperature)},
            {"cost", Digits(f.cost)},
            {"best", Digits(f.best)},
            {"accepted", Fixed(f.accepted, 4)},
            {"proposals", std::to_string(f.proposals)},
            {"done", budget ? Fixed(100.0 * f.done, 1) : ""},
            {"left", budget && f.left >= 0.0 ? Fixed(f.left, 1) : ""}};
}

}  // namespace

const char* SA_Progress::CsvHeader()
{
    // Static, so the returned pointer stays valid after the call.
    static const std::string header = [] {
        std::string names;
        for (const auto& [name, value] : Named(Figures())) names += (names.empty() ? "" : ",") + std::string(name);
        return names;
    }();
    return header.c_str();
}

std::string SA_Progress::FormatJson(const Figures& f)
{
    std::string object;
    // Figures without a value are left out. The elapsed time always has one, so the opening brace
    // is always written.
    for (const auto& [name, value] : Named(f))
        if (!value.empty()) object += (object.empty() ? "{\"" : ",\"") + std::string(name) + "\":" + value;
    return object + "}";
}

std::string SA_Progress::FormatCsv(const Figures& f)
{
    std::string row;
    bool first = true;
    for (const auto& [name, value] : Named(f)) {
        // An empty value still gets its comma, which keeps the columns aligned: without a budget
        // the row ends in two commas.
        row += (first ? "" : ",") + value;
        first = false;
    }
    return row;
}
