// Restarts from the best state, for the final phase of a budget schedule.
// Internal to the library.
//
// Once the cooling is over, the chain runs at the temperature at which the
// best state was found. Left to itself it circles the basin of that state:
// new bests become rare, and the proposals that follow are spent around
// the same trap. With restarts, every `after` neighbourhood sizes of
// proposals without a new best the chain goes back to a copy of the best
// state and makes `kick` random moves from it, each one kept whatever it
// costs (through the problem's own moves: GetNeighbor, then
// UpdateSolution). The size of the kick adapts: it starts at kMinKick,
// grows by half after every restart that found no new best, and falls back
// to kMinKick after a new best, or after the largest kick (about the square
// root of the neighbourhood size) has been tried, so that the kicks sweep
// from small to large again and again.
#ifndef QUENCHEL_SCHEDULE_BESTRESTARTS_H
#define QUENCHEL_SCHEDULE_BESTRESTARTS_H

#include <algorithm>
#include <cmath>

#include "SA_Problem.h"

class BestRestarts {
public:
    static constexpr unsigned long kMinKick = 2;

    // `after`: neighbourhood sizes without a new best that end a round (0:
    // no restarts); local_n: the problem's neighbourhood size.
    void Plan(float after, float local_n)
    {
        const double n = std::max(1.0, static_cast<double>(local_n));
        round_ = after > 0.0f ? static_cast<unsigned long>(std::ceil(n * after)) : 0;
        if (after > 0.0f && round_ == 0) round_ = 1;
        max_kick_ = std::max(kMinKick, static_cast<unsigned long>(std::ceil(std::sqrt(n))));
        kick_ = kMinKick;
        since_best_ = 0;
        found_ = false;
        count_ = 0;
    }
    // The states the restarts work on: the chain's state and its best.
    void Attach(SA_Problem& problem, SA_Solution& state, SA_Solution& best)
    {
        problem_ = &problem;
        state_ = &state;
        best_ = &best;
    }
    bool Active() const { return round_ != 0 && problem_ != nullptr; }

    // After each proposal of the final phase, with no move pending: true
    // when the state has just been restarted (its cost is then
    // problem.GetCost(state), and the caller records it).
    bool Step(bool new_best)
    {
        if (new_best) {
            since_best_ = 0;
            found_ = true;
            return false;
        }
        if (++since_best_ < round_) return false;
        since_best_ = 0;
        // The first kick is the smallest; then a round that found a new
        // best, or the largest kick, starts the sweep again.
        if (count_ == 0 || found_ || kick_ >= max_kick_)
            kick_ = kMinKick;
        else
            kick_ = std::min(max_kick_, kick_ + std::max(1ul, kick_ / 2));
        found_ = false;
        problem_->Copy(*best_, *state_);
        for (unsigned long k = 0; k < kick_; ++k) {
            problem_->GetNeighbor(*state_, 1.0f);
            problem_->UpdateSolution(*state_);
        }
        ++count_;
        return true;
    }

    // The cost of the state as it stands.
    float Cost() const { return problem_->GetCost(*state_); }
    // The kick made a new best: the state is copied into the best one, and
    // the round counts as one that found a new best.
    void KeepAsBest()
    {
        problem_->Copy(*state_, *best_);
        found_ = true;
    }

    // What a run state keeps of the restarts (the states they work on are
    // attached again by the resumed run).
    template <class F>
    void StateFields(F& f)
    {
        f.Field("restart_round", round_);
        f.Field("restart_since_best", since_best_);
        f.Field("restart_kick", kick_);
        f.Field("restart_max_kick", max_kick_);
        int found = found_ ? 1 : 0;
        f.Field("restart_found", found);
        found_ = found != 0;
        f.Field("restart_count", count_);
    }

    // Restarts made since the plan; the kick of the last one.
    unsigned long Count() const { return count_; }
    unsigned long Kick() const { return kick_; }

private:
    SA_Problem* problem_ = nullptr;
    SA_Solution* state_ = nullptr;
    SA_Solution* best_ = nullptr;
    unsigned long round_ = 0;  // proposals without a new best that end a round; 0: none
    unsigned long since_best_ = 0;
    unsigned long kick_ = kMinKick;
    unsigned long max_kick_ = kMinKick;
    bool found_ = false;  // a new best in the current round
    unsigned long count_ = 0;
};

#endif
