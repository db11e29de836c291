// Trace output: prints user-chosen text and registered variables at the
// annealing events, as the block of the resource file named by the
// identifier says. Each trace object is chained to the one of its owner's
// base class; an event prints the chain from its root on.
#ifndef QUENCHEL_SA_OUTPUT_H
#define QUENCHEL_SA_OUTPUT_H

#include <string>

class TIntKeyList;

enum SA_OUTPUT_FCTTYPE {
    SA_OUT_INIT = 0,
    SA_OUT_N = 1,
    SA_OUT_CDNEG = 2,
    SA_OUT_CDPOS = 3,
    SA_OUT_ACC = 4,
    SA_OUT_NOTACC = 5,
    SA_OUT_EQUIYES = 6,
    SA_OUT_EQUINO = 7,
    SA_OUT_DT = 8,
    SA_OUT_FROZYES = 9,
    SA_OUT_FROZNO = 10,
    NO_SA_OUTPUT_FCTTYPE = 11
};

// The eleven event keywords, in value order.
extern const char* const SA_OUTPUT_FCTTYPE_NAMES[11];

enum SA_OUTPUT_VARTYPE {
    NO_SA_OUTPUT_VARTYPE = 0,
    SA_BYTE = 1,
    SA_INT = 2,
    SA_FLOAT = 3,
    SA_DOUBLE = 4,
    SA_LONG = 5,
    SA_STRING = 6
};

// One piece of a resource-file line: literal text, then optionally a variable.
struct OutStr {
    int level = 0;
    std::string outstr;
    int varnumber = -1;
};

class SA_Output {
public:
    SA_Output(const char* id, const char* rscfilename);
    virtual ~SA_Output();
    SA_Output(const SA_Output&) = delete;
    SA_Output& operator=(const SA_Output&) = delete;

    virtual void OutputInit();
    virtual void OutputNeighbor();
    virtual void OutputCostDiffNeg();
    virtual void OutputCostDiffPos();
    virtual void OutputAccept();
    virtual void OutputNotAccept();
    virtual void OutputEquiYes();
    virtual void OutputEquiNo();
    virtual void OutputDecrT();
    virtual void OutputFrozenYes();
    virtual void OutputFrozenNo();

    // Registers the variable at var under varnumber; var must outlive this
    // object. For SA_STRING, var is the address of the first character.
    void AddVariable(int varnumber, SA_OUTPUT_VARTYPE vartype, void* var);
    void SetPreviousOutput(SA_Output* previousout);
    // Level 10 or less also switches the identifier header off.
    void SetOutputLevel(int level);
    void EnableIdentifier(int choice);
    void EnableLevelNumbers(int choice);

    // True when an event of this kind has nothing to do on the chain from
    // this object to its root: no object of it prints at that event, and
    // none is of a class that may do more at events than print. A loop may
    // then leave the event out; the answer holds until the chain changes.
    bool EventSilent(SA_OUTPUT_FCTTYPE kind) const;

protected:
    // Prints this object's fragments for one event kind (not the chain).
    void OutputFunction(SA_OUTPUT_FCTTYPE fcttype);

private:
    struct OutVariable {
        // Chosen by the variable's type; null for a type without a printing
        // rule, which prints like an unregistered number.
        void (SA_Output::*outfct)(void* data);
        void* data;  // not owned
    };

    // True when no object of the chain from here to its root has fragments
    // for the event kind of bit, so that the event has nothing to do.
    bool ChainSilent(unsigned int bit) const;
    // The event the slow way: the predecessor's event, then this object's
    // fragments.
    void PrintChain(void (SA_Output::*event)(), SA_OUTPUT_FCTTYPE kind);
    SA_OUTPUT_FCTTYPE DetermineFctType(const char* fktstr) const;
    void ParseLine(int level, SA_OUTPUT_FCTTYPE fcttype, std::string line);
    static std::string ExtractString(int fromi, int toi, const std::string& source);
    static void StripLeadingPosInt(int* integer, std::string& line);

    void OutByte(void* data);
    void OutInt(void* data);
    void OutLong(void* data);
    void OutFloat(void* data);
    void OutDouble(void* data);
    void OutString(void* data);

    TIntKeyList* variables;
    TIntKeyList* outstrs;  // array of 11 lists, one per event kind
    std::string identifier;
    int outlevel;
    SA_Output* prevoutput;
    int printid;
    int printlevel;
    // Bit k set when event list k holds fragments: an event without any costs
    // one test per object of the chain.
    unsigned int nonempty;
    // prevoutput is null or exactly an SA_Output (not of a derived class).
    bool prevplain;
    // Union of the event bits of the chain from here to its root (all bits
    // when it holds an object of a derived class), valid while the chain
    // epoch it was taken in lasts.
    mutable unsigned int chainmask;
    mutable unsigned long chainepoch;
};

#endif
