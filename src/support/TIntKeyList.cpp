// Integer-keyed list. Invariants: keys never decrease from the head on,
// entries with equal keys keep their insertion order, and the cursor is null
// exactly when the list is empty.
#include "TIntKeyList.h"

#include <iostream>

void TIntKeyListNode::Dump() const
{
    std::cout << key << " " << data;
    if (next != nullptr)
        std::cout << " -> " << static_cast<const void*>(next);
    else
        std::cout << " -> EOL";
    std::cout << std::endl;
}

TIntKeyList::~TIntKeyList()
{
    while (head != nullptr) {
        TIntKeyListNode* n = head;
        head = head->next;
        delete n;
    }
}

void TIntKeyList::Ins(int key, void* data)
{
    if (key < 0) {
        std::cerr << "TIntKeyList::ins -> negative key encountered (" << key << ")" << std::endl;
        return;
    }
    TIntKeyListNode* node = new TIntKeyListNode;
    node->key = key;
    node->data = data;
    if (head == nullptr) {
        head = node;
        curr = node;
        return;
    }
    if (head->key > key) {
        node->next = head;
        head = node;
        return;
    }
    // Behind every node whose key is <= key: equal keys keep their order.
    TIntKeyListNode* p = head;
    while (p->next != nullptr && p->next->key <= key)
        p = p->next;
    node->next = p->next;
    p->next = node;
}

void* TIntKeyList::Get(int key)
{
    if (key < 0) {
        std::cerr << "TIntKeyList::get -> negative key encountered (" << key << ")" << std::endl;
        return nullptr;
    }
    if (curr == nullptr)
        return nullptr;
    // The search starts at the cursor, so rising keys walk the list once.
    if (curr->key > key)
        curr = head;
    while (curr->key < key && curr->next != nullptr)
        curr = curr->next;
    return curr->key == key ? curr->data : nullptr;
}

void* TIntKeyList::Get() { return curr != nullptr ? curr->data : nullptr; }

void* TIntKeyList::Next()
{
    if (curr == nullptr || curr->next == nullptr)
        return nullptr;
    curr = curr->next;
    return curr->data;
}

void TIntKeyList::Reset() { curr = head; }

int TIntKeyList::Empty() const { return head == nullptr ? 1 : 0; }

void TIntKeyList::Del(int key)
{
    if (head == nullptr)
        return;
    TIntKeyListNode* victim;
    if (head->key == key) {
        victim = head;
        head = head->next;
        if (curr == victim)
            curr = head;
    } else {
        TIntKeyListNode* p = head;
        while (p->next != nullptr && p->next->key < key)
            p = p->next;
        if (p->next == nullptr || p->next->key != key)
            return;
        victim = p->next;
        p->next = victim->next;
        if (curr == victim)
            curr = p;
    }
    delete victim;
}

void TIntKeyList::Dump() const
{
    std::cout << "list dump: " << std::endl;
    if (head == nullptr)
        std::cout << "empty list" << std::endl;
    for (const TIntKeyListNode* n = head; n != nullptr; n = n->next) {
        std::cout << static_cast<const void*>(n) << " : ";
        n->Dump();
    }
}
