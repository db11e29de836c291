// A small singly linked list of untyped entries, kept in ascending order of a
// non-negative integer key, with one cursor for iteration and lookups.
#ifndef QUENCHEL_TINTKEYLIST_H
#define QUENCHEL_TINTKEYLIST_H

struct TIntKeyListNode {
    int key = -1;
    TIntKeyListNode* next = nullptr;
    void* data = nullptr;  // not owned

    // "key payload -> next" (or "-> EOL") on standard output.
    void Dump() const;
};

class TIntKeyList {
public:
    TIntKeyList() = default;
    ~TIntKeyList();
    TIntKeyList(const TIntKeyList&) = delete;
    TIntKeyList& operator=(const TIntKeyList&) = delete;

    // Inserts behind every entry whose key is <= key; refuses negative keys.
    void Ins(int key, void* data);
    // Looks key up starting from the cursor (restarting from the head when the
    // cursor's key is larger); the cursor stays where the scan stopped.
    void* Get(int key);
    // Payload under the cursor, or null for an empty list.
    void* Get();
    // Moves the cursor on; null (cursor unchanged) at the last node.
    void* Next();
    void Reset();
    int Empty() const;
    // Removes the first entry with that key, if any.
    void Del(int key);
    void Dump() const;

private:
    TIntKeyListNode* head = nullptr;
    TIntKeyListNode* curr = nullptr;
};

#endif
