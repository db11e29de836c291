// Trace output driven by a block of the resource file.
//
// A block is read once, at construction, into one fragment list per event
// kind (keyed by output level) and printed at every event; references to
// variables are resolved only at print time, so variables may be registered
// after the file has been read.
#include "SA_Output.h"

#include "TIntKeyList.h"

#include <fstream>
#include <iostream>
#include <typeinfo>

const char* const SA_OUTPUT_FCTTYPE_NAMES[11] = {
    "SA_OUT_INIT",    "SA_OUT_N",      "SA_OUT_CDNEG",  "SA_OUT_CDPOS",
    "SA_OUT_ACC",     "SA_OUT_NOTACC", "SA_OUT_EQUIYES", "SA_OUT_EQUINO",
    "SA_OUT_DT",      "SA_OUT_FROZYES", "SA_OUT_FROZNO"};

namespace {

constexpr int EVENT_KINDS = 11;
// Longest line accepted while the block is searched for, and inside it; a
// longer line ends the reading as if the file had ended there.
constexpr std::size_t MAX_SEARCH_LINE = 399;
constexpr std::size_t MAX_BLOCK_LINE = 398;

// Advanced by every change that can alter what a chain of trace objects has
// to print (a new link, an object gone); each object recomputes its cached
// chain summary when the epoch it saw is over.
unsigned long chain_epoch = 1;

}  // namespace

SA_Output::SA_Output(const char* id, const char* rscfilename)
    : variables(new TIntKeyList),
      outstrs(new TIntKeyList[EVENT_KINDS]),
      identifier(id != nullptr ? id : ""),
      outlevel(10),
      prevoutput(nullptr),
      printid(1),
      printlevel(1),
      nonempty(0),
      prevplain(true),
      chainmask(0),
      chainepoch(0)
{
    const std::string name = rscfilename != nullptr ? rscfilename : "";
    std::ifstream in(name);
    if (!in.is_open()) {
        std::cerr << "SA_Output::SA_Output -> cannot open file (" << name << ")" << std::endl;
        return;
    }

    std::string line;
    bool found = false;
    while (std::getline(in, line) && line.size() <= MAX_SEARCH_LINE) {
        if (line == identifier) {
            found = true;
            break;
        }
    }
    if (!found) {
        std::cerr << "SA_Output::SA_Output -> No block specified by (" << identifier
                  << ") in file (" << name << ")" << std::endl;
        return;
    }

    // Lines are kept without their line break here; the break that every
    // level line's text ends with is appended before the level is taken off.
    const std::string endline = identifier + " END";
    SA_OUTPUT_FCTTYPE fcttype = NO_SA_OUTPUT_FCTTYPE;
    bool good = true;
    while (good && line != endline) {
        if (!std::getline(in, line) || line.size() > MAX_BLOCK_LINE) {
            line.clear();
            break;
        }
        // A last line without its line break leaves the stream at its end.
        if (in.eof())
            good = false;
        SA_OUTPUT_FCTTYPE f = DetermineFctType(line.c_str());
        if (f != NO_SA_OUTPUT_FCTTYPE) {
            fcttype = f;
            continue;
        }
        std::string text = line + "\n";
        int level;
        StripLeadingPosInt(&level, text);
        // Level lines before the block's first event line belong to no
        // event and are dropped.
        if (level >= 1 && fcttype != NO_SA_OUTPUT_FCTTYPE)
            ParseLine(level, fcttype, text);
    }
    if (line != endline) {
        std::cerr << "SA_Output::SA_Output() -> WARNING: Parsing of resourcefile \"" << name
                  << "\" was terminated by EOF and not by keyword \"" << identifier << " END\" "
                  << line << "\n" << std::endl;
    }
    SetOutputLevel(10);
}

SA_Output::~SA_Output()
{
    // A chain through this object is broken now; no summary may outlive it.
    ++chain_epoch;
    for (int k = 0; k < EVENT_KINDS; ++k) {
        TIntKeyList& list = outstrs[k];
        list.Reset();
        for (void* p = list.Get(); p != nullptr; p = list.Next())
            delete static_cast<OutStr*>(p);
    }
    delete[] outstrs;
    variables->Reset();
    for (void* p = variables->Get(); p != nullptr; p = variables->Next())
        delete static_cast<OutVariable*>(p);
    delete variables;
}

// Every event first lets the base class's trace object print, so a chain
// prints from its root on. Most events of a run have nothing to print on any
// object of the chain; the union of the chain's event kinds, kept until the
// chain changes, finds that out without a call per object. Only a chain of
// plain SA_Output objects may be summed up so: an object of a derived class
// may do more in its events than print its fragments.
bool SA_Output::ChainSilent(unsigned int bit) const
{
    if (chainepoch != chain_epoch) {
        unsigned int mask = 0;
        for (const SA_Output* o = this; o != nullptr; o = o->prevoutput) {
            mask |= o->nonempty;
            if (!o->prevplain)
                mask = ~0u;
        }
        chainmask = mask;
        chainepoch = chain_epoch;
    }
    return (chainmask & bit) == 0;
}

bool SA_Output::EventSilent(SA_OUTPUT_FCTTYPE kind) const
{
    if (kind < 0 || kind >= EVENT_KINDS) return false;
    return typeid(*this) == typeid(SA_Output) && ChainSilent(1u << kind);
}

void SA_Output::PrintChain(void (SA_Output::*event)(), SA_OUTPUT_FCTTYPE kind)
{
    if (prevoutput != nullptr)
        (prevoutput->*event)();
    if (nonempty & (1u << kind))
        OutputFunction(kind);
}

#define SA_OUTPUT_EVENT(operation, kind)                 \
    void SA_Output::operation()                          \
    {                                                    \
        if (!ChainSilent(1u << (kind)))                  \
            PrintChain(&SA_Output::operation, kind);     \
    }

SA_OUTPUT_EVENT(OutputInit, SA_OUT_INIT)
SA_OUTPUT_EVENT(OutputNeighbor, SA_OUT_N)
SA_OUTPUT_EVENT(OutputCostDiffNeg, SA_OUT_CDNEG)
SA_OUTPUT_EVENT(OutputCostDiffPos, SA_OUT_CDPOS)
SA_OUTPUT_EVENT(OutputAccept, SA_OUT_ACC)
SA_OUTPUT_EVENT(OutputNotAccept, SA_OUT_NOTACC)
SA_OUTPUT_EVENT(OutputEquiYes, SA_OUT_EQUIYES)
SA_OUTPUT_EVENT(OutputEquiNo, SA_OUT_EQUINO)
SA_OUTPUT_EVENT(OutputDecrT, SA_OUT_DT)
SA_OUTPUT_EVENT(OutputFrozenYes, SA_OUT_FROZYES)
SA_OUTPUT_EVENT(OutputFrozenNo, SA_OUT_FROZNO)

#undef SA_OUTPUT_EVENT

void SA_Output::AddVariable(int varnumber, SA_OUTPUT_VARTYPE vartype, void* var)
{
    // The lookup also lets the list report a negative number.
    if (variables->Get(varnumber) != nullptr) {
        std::cerr << "SA_Output::AddVariable -> WARNING adding variable number " << varnumber
                  << " which does already exists!" << std::endl;
    }
    if (varnumber < 0) {
        variables->Ins(varnumber, nullptr);  // refused, with the list's message
        return;
    }
    OutVariable* v = new OutVariable;
    v->data = var;
    switch (vartype) {
    case SA_BYTE: v->outfct = &SA_Output::OutByte; break;
    case SA_INT: v->outfct = &SA_Output::OutInt; break;
    case SA_FLOAT: v->outfct = &SA_Output::OutFloat; break;
    case SA_DOUBLE: v->outfct = &SA_Output::OutDouble; break;
    case SA_LONG: v->outfct = &SA_Output::OutLong; break;
    case SA_STRING: v->outfct = &SA_Output::OutString; break;
    default: v->outfct = nullptr; break;
    }
    variables->Ins(varnumber, v);
}

void SA_Output::SetPreviousOutput(SA_Output* previousout)
{
    prevoutput = previousout;
    // A class derived from SA_Output may do more in its events than print
    // its fragments; ChainSilent must not skip the call to such an object.
    prevplain = previousout == nullptr || typeid(*previousout) == typeid(SA_Output);
    ++chain_epoch;
}

void SA_Output::SetOutputLevel(int level)
{
    outlevel = level;
    if (level <= 10)
        EnableIdentifier(0);
}

void SA_Output::EnableIdentifier(int choice) { printid = choice != 0 ? 1 : 0; }

void SA_Output::EnableLevelNumbers(int choice) { printlevel = choice != 0 ? 1 : 0; }

void SA_Output::OutputFunction(SA_OUTPUT_FCTTYPE fcttype)
{
    if (fcttype < 0 || fcttype >= EVENT_KINDS)
        return;
    TIntKeyList& list = outstrs[fcttype];
    list.Reset();
    OutStr* f = static_cast<OutStr*>(list.Get());
    if (printid && f != nullptr && f->level <= outlevel)
        std::cout << identifier << " OUTPUT:" << std::endl;
    int lastlevel = -1;
    // The list is ordered by level, so the first fragment above the output
    // level ends the event's output.
    for (; f != nullptr; f = static_cast<OutStr*>(list.Next())) {
        if (f->level > outlevel)
            break;
        if (f->level > lastlevel && printlevel) {
            std::cout << "OUTPUTLEVEL(" << f->level << ")" << std::endl;
            lastlevel = f->level;
        }
        std::cout << f->outstr;
        if (f->varnumber >= 0) {
            OutVariable* v = static_cast<OutVariable*>(variables->Get(f->varnumber));
            if (v != nullptr && v->outfct != nullptr && v->data != nullptr)
                (this->*(v->outfct))(v->data);
            else
                std::cout << "#??";
        }
    }
}

SA_OUTPUT_FCTTYPE SA_Output::DetermineFctType(const char* fktstr) const
{
    if (fktstr == nullptr)
        return NO_SA_OUTPUT_FCTTYPE;
    const std::string s(fktstr);
    for (int k = 0; k < EVENT_KINDS; ++k)
        if (s == SA_OUTPUT_FCTTYPE_NAMES[k])
            return static_cast<SA_OUTPUT_FCTTYPE>(k);
    return NO_SA_OUTPUT_FCTTYPE;
}

void SA_Output::ParseLine(int level, SA_OUTPUT_FCTTYPE fcttype, std::string line)
{
    TIntKeyList& list = outstrs[fcttype];
    int start = 0;  // first character of the pending text
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
        if (line[i] != '#')
            continue;
        std::string rest = line.substr(i + 1);
        int varnumber;
        StripLeadingPosInt(&varnumber, rest);
        if (varnumber < 0)
            continue;  // an ordinary '#'
        list.Ins(level, new OutStr{level, ExtractString(start, i - 1, line), varnumber});
        // The number is gone; the character that ended it now follows the
        // '#' and starts the pending text.
        line.replace(i + 1, std::string::npos, rest);
        start = i + 1;
    }
    const int last = static_cast<int>(line.size()) - 1;
    list.Ins(level, new OutStr{level, ExtractString(start, last, line), -1});
    nonempty |= 1u << fcttype;
    ++chain_epoch;
}

std::string SA_Output::ExtractString(int fromi, int toi, const std::string& source)
{
    if (toi < fromi)
        return std::string();
    return source.substr(fromi, toi - fromi + 1);
}

void SA_Output::StripLeadingPosInt(int* integer, std::string& line)
{
    *integer = -1;
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    const std::size_t digits = i;
    unsigned int value = 0;  // wraps on absurdly long numbers, never traps
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        value = value * 10u + static_cast<unsigned int>(line[i] - '0');
        ++i;
    }
    if (i == digits)
        return;
    if (i < line.size() && line[i] != ' ' && line[i] != '\n')
        return;
    *integer = static_cast<int>(value);
    line.erase(0, i);
}

void SA_Output::OutByte(void* data) { std::cout << static_cast<int>(*static_cast<unsigned char*>(data)); }

void SA_Output::OutInt(void* data) { std::cout << *static_cast<int*>(data); }

void SA_Output::OutLong(void* data) { std::cout << *static_cast<long*>(data); }

void SA_Output::OutFloat(void* data) { std::cout << *static_cast<float*>(data); }

void SA_Output::OutDouble(void* data) { std::cout << *static_cast<double*>(data); }

void SA_Output::OutString(void* data) { std::cout << static_cast<const char*>(data); }
