// Integer-keyed list: order of equal keys, the cursor in iteration, lookup
// and removal, the refusal of negative keys and the listing format.
#include "TIntKeyList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

char a, b, c, d, e;  // payloads: only their addresses matter

std::vector<void*> contents(TIntKeyList& list)
{
    std::vector<void*> out;
    list.Reset();
    for (void* p = list.Get(); p != nullptr; p = list.Next())
        out.push_back(p);
    return out;
}

std::string addr(const void* p)
{
    std::ostringstream s;
    s << p;
    return s.str();
}

}  // namespace

TEST(TIntKeyList, FreshNodeAndList)
{
    TIntKeyListNode n;
    EXPECT_EQ(n.key, -1);
    EXPECT_EQ(n.next, nullptr);
    EXPECT_EQ(n.data, nullptr);

    TIntKeyList list;
    EXPECT_EQ(list.Empty(), 1);
    EXPECT_EQ(list.Get(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Get(0), nullptr);
    list.Reset();
    EXPECT_EQ(list.Get(), nullptr);
    list.Del(0);
    EXPECT_EQ(list.Empty(), 1);
}

TEST(TIntKeyList, EqualKeysStayInInsertionOrder)
{
    TIntKeyList list;
    list.Ins(2, &a);
    list.Ins(1, &b);
    list.Ins(2, &c);
    list.Ins(1, &d);
    EXPECT_EQ(list.Empty(), 0);
    EXPECT_EQ(contents(list), (std::vector<void*>{&b, &d, &a, &c}));

    list.Ins(0, &e);  // new head
    list.Ins(9, &e);  // new tail
    EXPECT_EQ(contents(list), (std::vector<void*>{&e, &b, &d, &a, &c, &e}));
}

TEST(TIntKeyList, InsertionMovesTheCursorOnlyIntoAnEmptyList)
{
    TIntKeyList list;
    list.Ins(5, &a);
    EXPECT_EQ(list.Get(), &a);
    list.Ins(1, &b);
    list.Ins(7, &c);
    EXPECT_EQ(list.Get(), &a);
}

TEST(TIntKeyList, IterationStopsOnTheLastEntry)
{
    TIntKeyList list;
    list.Ins(1, &a);
    list.Ins(2, &b);
    list.Reset();
    EXPECT_EQ(list.Get(), &a);
    EXPECT_EQ(list.Next(), &b);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Get(), &b);
    list.Reset();
    EXPECT_EQ(list.Get(), &a);
}

TEST(TIntKeyList, LookupStartsAtTheCursor)
{
    TIntKeyList list;
    list.Ins(1, &a);
    list.Ins(3, &b);
    list.Ins(7, &c);

    EXPECT_EQ(list.Get(5), nullptr);
    EXPECT_EQ(list.Get(), &c);  // the scan stopped on key 7
    EXPECT_EQ(list.Get(3), &b);  // restarts from the head
    EXPECT_EQ(list.Get(), &b);
    EXPECT_EQ(list.Get(7), &c);
    EXPECT_EQ(list.Get(9), nullptr);
    EXPECT_EQ(list.Get(), &c);  // stopped at the end
    EXPECT_EQ(list.Get(1), &a);
    EXPECT_EQ(list.Get(0), nullptr);
    EXPECT_EQ(list.Get(), &a);
}

TEST(TIntKeyList, LookupOfASharedKeyReturnsTheFirstFromTheCursor)
{
    TIntKeyList list;
    list.Ins(2, &a);
    list.Ins(2, &b);
    list.Ins(4, &c);
    list.Reset();
    EXPECT_EQ(list.Get(2), &a);
    EXPECT_EQ(list.Next(), &b);
    EXPECT_EQ(list.Get(2), &b);  // the cursor already stands on the later one
    EXPECT_EQ(list.Get(4), &c);
    EXPECT_EQ(list.Get(2), &a);
}

TEST(TIntKeyList, RemovingTheOnlyEntryEmptiesTheList)
{
    TIntKeyList list;
    list.Ins(3, &a);
    list.Del(3);
    EXPECT_EQ(list.Empty(), 1);
    EXPECT_EQ(list.Get(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Get(3), nullptr);
    list.Ins(4, &b);  // usable again, cursor on the new entry
    EXPECT_EQ(list.Get(), &b);
}

TEST(TIntKeyList, RemovalMovesTheCursorOffTheRemovedEntry)
{
    {
        // The head, under the cursor: the cursor moves to the following entry.
        TIntKeyList list;
        list.Ins(1, &a);
        list.Ins(2, &b);
        list.Del(1);
        EXPECT_EQ(list.Get(), &b);
        EXPECT_EQ(contents(list), (std::vector<void*>{&b}));
    }
    {
        // An inner entry under the cursor: the cursor moves to its predecessor.
        TIntKeyList list;
        list.Ins(1, &a);
        list.Ins(2, &b);
        list.Ins(3, &c);
        EXPECT_EQ(list.Get(2), &b);
        list.Del(2);
        EXPECT_EQ(list.Get(), &a);
        EXPECT_EQ(list.Next(), &c);
        list.Del(3);  // the tail under the cursor
        EXPECT_EQ(list.Get(), &a);
        EXPECT_EQ(list.Next(), nullptr);
    }
    {
        // The cursor elsewhere stays; the first of equal keys goes.
        TIntKeyList list;
        list.Ins(1, &a);
        list.Ins(2, &b);
        list.Ins(2, &c);
        list.Ins(3, &d);
        EXPECT_EQ(list.Get(3), &d);
        list.Del(2);
        EXPECT_EQ(list.Get(), &d);
        EXPECT_EQ(contents(list), (std::vector<void*>{&a, &c, &d}));
        list.Del(1);  // the head, cursor elsewhere
        EXPECT_EQ(contents(list), (std::vector<void*>{&c, &d}));
    }
    {
        // Absent keys change nothing.
        TIntKeyList list;
        list.Ins(2, &a);
        list.Ins(4, &b);
        list.Del(3);
        list.Del(5);
        list.Del(0);
        list.Del(-1);
        EXPECT_EQ(contents(list), (std::vector<void*>{&a, &b}));
    }
}

TEST(TIntKeyList, NegativeKeysAreRefusedWithAMessage)
{
    TIntKeyList list;
    testing::internal::CaptureStderr();
    list.Ins(-1, &a);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TIntKeyList::ins -> negative key encountered (-1)\n");
    EXPECT_EQ(list.Empty(), 1);

    list.Ins(0, &b);
    testing::internal::CaptureStderr();
    EXPECT_EQ(list.Get(-7), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TIntKeyList::get -> negative key encountered (-7)\n");
    EXPECT_EQ(list.Get(), &b);
}

TEST(TIntKeyList, DumpListsEveryNode)
{
    TIntKeyList empty;
    testing::internal::CaptureStdout();
    empty.Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "list dump: \nempty list\n");

    TIntKeyList list;
    list.Ins(3, &b);
    list.Ins(1, &a);
    testing::internal::CaptureStdout();
    list.Dump();
    std::string out = testing::internal::GetCapturedStdout();

    // "<node> : <key> <payload> -> <next node>" and "... -> EOL" at the end;
    // the first line's successor is the second line's node.
    std::istringstream lines(out);
    std::string header, first, second, rest;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_FALSE(std::getline(lines, rest));
    EXPECT_EQ(header, "list dump: ");
    std::string second_node = second.substr(0, second.find(' '));
    std::string first_node = first.substr(0, first.find(' '));
    EXPECT_EQ(first, first_node + " : 1 " + addr(&a) + " -> " + second_node);
    EXPECT_EQ(second, second_node + " : 3 " + addr(&b) + " -> EOL");
    EXPECT_NE(first_node, second_node);

    TIntKeyListNode n;
    testing::internal::CaptureStdout();
    n.Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-1 " + addr(nullptr) + " -> EOL\n");
}
