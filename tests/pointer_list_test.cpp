#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

namespace tovelin {
namespace {

using testing::oneLine;

// Distinct pointers to put in lists; the list never follows them.
XmlNode* entry(std::size_t i) {
    static XmlNode nodes[64];
    return &nodes[i % 64];
}

// Reserves room in list, then appends the first count entries to it and to
// model.
void fillReserved(PointerList<XmlNode>& list, std::vector<XmlNode*>& model, std::size_t room,
                  std::size_t count) {
    list.reserve(room);
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(entry(i));
        model.push_back(entry(i));
    }
}

// Random appends, inserts and erasures at random places, applied to a list
// and to a std::vector alike, starting from a list that was given exact
// storage (as a load gives it) or none: both must hold the same entries
// after every step.
TEST(PointerList, EditsAsAVectorDoes) {
    std::mt19937 random(7);
    for (std::size_t start : {0u, 1u, 3u, 32u, 33u, 100u}) {
        PointerList<XmlNode> list;
        std::vector<XmlNode*> model;
        for (std::size_t i = 0; i < start; ++i)
            model.push_back(entry(i));
        list.insert(list.end(), model.begin(), model.end());
        EXPECT_EQ(list.capacity(), start);
        for (int step = 0; step < 2000; ++step) {
            const std::size_t at = model.empty() ? 0 : random() % (model.size() + 1);
            switch (random() % 7) {
            case 0:
            case 1:
                list.push_back(entry(static_cast<std::size_t>(step)));
                model.push_back(entry(static_cast<std::size_t>(step)));
                break;
            case 2: {
                XmlNode* added[3] = {entry(1), entry(2), entry(3)};
                list.insert(list.begin() + at, added, added + 3);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), added, added + 3);
                break;
            }
            case 3:
                list.insert(list.begin() + at, entry(9));
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), entry(9));
                break;
            case 4: {
                // A range at the front, which heap storage erases in place.
                const std::size_t count = std::min<std::size_t>(model.size(), random() % 4);
                const std::size_t capacity = list.capacity();
                list.erase(list.begin(), list.begin() + count);
                model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(count));
                ASSERT_EQ(list.capacity(), capacity);
                break;
            }
            default:
                if (at < model.size()) {
                    list.erase(list.begin() + at);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
            ASSERT_EQ(list, model) << "start " << start << ", step " << step;
        }
        list.clear();
        EXPECT_TRUE(list.empty());
        EXPECT_GT(list.capacity(), 0u) << "clear keeps the storage";
    }
}

// Inserts of a range taken from the list itself, with room to spare and
// without: the entries are those the range held before the call, as if they
// had been copied out first.
struct SelfInsert {
    const char* name;
    std::size_t room;  // the capacity reserved before the insert
    std::size_t at;    // where the range goes
    std::size_t first; // the range [first, last) of the list's own entries
    std::size_t last;
};

void PrintTo(const SelfInsert& insert, std::ostream* out) {
    *out << insert.name;
}

const SelfInsert selfInserts[] = {
    {"WholeListAtTheStartWithRoom", 16, 0, 0, 4}, {"WholeListInsideWithRoom", 16, 1, 0, 4},
    {"TailBeforeItselfWithRoom", 16, 1, 2, 4},    {"HeadAfterItselfWithRoom", 16, 3, 0, 2},
    {"WholeListAtTheEndWithRoom", 16, 4, 0, 4},   {"WholeListInsideWhenGrowing", 4, 1, 0, 4},
    {"TailBeforeItselfWhenGrowing", 5, 1, 1, 4},  {"EmptyRange", 4, 2, 3, 3},
};

class InsertFromItself : public ::testing::TestWithParam<SelfInsert> {};

TEST_P(InsertFromItself, InsertsTheEntriesAsTheyWere) {
    const SelfInsert& c = GetParam();
    PointerList<XmlNode> list;
    std::vector<XmlNode*> model;
    fillReserved(list, model, c.room, 4);
    const std::vector<XmlNode*> range(model.begin() + static_cast<std::ptrdiff_t>(c.first),
                                      model.begin() + static_cast<std::ptrdiff_t>(c.last));
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(c.at), range.begin(), range.end());
    XmlNode** placed =
        list.insert(list.begin() + c.at, list.begin() + c.first, list.begin() + c.last);
    EXPECT_EQ(list, model);
    EXPECT_EQ(placed, list.begin() + c.at);
}

INSTANTIATE_TEST_SUITE_P(PointerList, InsertFromItself, ::testing::ValuesIn(selfInserts),
                         [](const ::testing::TestParamInfo<SelfInsert>& info) {
                             return std::string(info.param.name);
                         });

// Positions outside the list (past its end, in its spare room, or in another
// list): an insert throws std::out_of_range and an erasure does nothing, and
// neither changes the list.
TEST(PointerList, PositionsOutsideTheListChangeNothing) {
    PointerList<XmlNode> list;
    const std::vector<XmlNode*> entries = {entry(0), entry(1), entry(2)};
    list.reserve(8);
    list.insert(list.end(), entries.begin(), entries.end());
    PointerList<XmlNode> other;
    other.push_back(entry(5));

    EXPECT_THROW(list.insert(list.end() + 1, entry(9)), std::out_of_range);
    EXPECT_THROW(list.insert(other.begin(), entries.begin(), entries.end()), std::out_of_range);
    EXPECT_EQ(list.erase(list.end()), list.end());
    EXPECT_EQ(list.erase(list.end() + 1), list.end());
    EXPECT_EQ(list.erase(other.begin()), list.end());
    EXPECT_EQ(list.erase(list.begin() + 2, list.begin() + 1), list.end());
    EXPECT_EQ(list.erase(list.begin(), list.end() + 1), list.end());
    EXPECT_EQ(list, entries);
    EXPECT_EQ(other.size(), 1u);

    PointerList<XmlNode> empty;
    EXPECT_EQ(empty.erase(empty.end()), empty.end());
    empty.pop_back();
    EXPECT_TRUE(empty.empty());
    XmlNode** placed = empty.insert(empty.end(), entry(1));
    EXPECT_EQ(placed, empty.begin());
    EXPECT_EQ(empty.size(), 1u);
}

TEST(PointerList, AtChecksTheIndex) {
    PointerList<XmlAttribute> list;
    EXPECT_THROW(list.at(0), std::out_of_range);
    XmlAttribute attribute;
    list.push_back(&attribute);
    EXPECT_EQ(list.at(0), &attribute);
    EXPECT_THROW(list.at(1), std::out_of_range);
}

// Erasing at the front keeps the storage and the capacity, as with a
// vector: appending up to the capacity afterwards, or after clear, moves
// the list into no other storage, on the heap and among the tree's records.
struct FrontErase {
    const char* name;
    std::size_t room;    // reserved before the entries are appended
    std::size_t entries; // appended after the reserve
    std::size_t erased;  // erased from the front
    bool oneByOne;       // one erase per entry, or one of the whole range
};

void PrintTo(const FrontErase& erase, std::ostream* out) {
    *out << erase.name;
}

const FrontErase frontErases[] = {
    {"OneFromAFullHeapList", 40, 40, 1, true}, {"HalfOneByOne", 100, 100, 50, true},
    {"HalfAsARange", 100, 100, 50, false},     {"AllOneByOne", 64, 64, 64, true},
    {"AllAsARange", 64, 64, 64, false},        {"FromAListWithRoomLeft", 100, 30, 10, true},
    {"FromASharedList", 8, 8, 3, true},
};

class EraseAtTheFront : public ::testing::TestWithParam<FrontErase> {};

TEST_P(EraseAtTheFront, KeepsTheStorageAndTheCapacity) {
    const FrontErase& c = GetParam();
    PointerList<XmlNode> list;
    std::vector<XmlNode*> model;
    fillReserved(list, model, c.room, c.entries);
    XmlNode* const* const storage = list.data();
    const std::size_t capacity = list.capacity();
    for (std::size_t done = 0; done < c.erased;) {
        const std::size_t count = c.oneByOne ? 1 : c.erased;
        XmlNode** next =
            c.oneByOne ? list.erase(list.begin()) : list.erase(list.begin(), list.begin() + count);
        EXPECT_EQ(next, list.begin());
        done += count;
    }
    model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(c.erased));
    EXPECT_EQ(list, model);
    EXPECT_EQ(list.capacity(), capacity);
    const auto inStorage = [&] {
        return list.data() >= storage && list.data() + list.size() <= storage + capacity;
    };
    for (std::size_t i = 0; list.size() < capacity; ++i) {
        list.push_back(entry(i + 7));
        model.push_back(entry(i + 7));
        ASSERT_TRUE(inStorage()) << "after " << i + 1 << " appended";
    }
    EXPECT_EQ(list, model);
    EXPECT_EQ(list.capacity(), capacity);
    list.erase(list.begin());
    list.clear();
    const std::vector<XmlNode*> refill(capacity, entry(3));
    list.insert(list.end(), refill.begin(), refill.end());
    EXPECT_EQ(list, refill);
    EXPECT_TRUE(inStorage());
    list.push_back(entry(4));
    EXPECT_GE(list.capacity(), 2 * capacity) << "a full list doubles its room";
}

INSTANTIATE_TEST_SUITE_P(PointerList, EraseAtTheFront, ::testing::ValuesIn(frontErases),
                         [](const ::testing::TestParamInfo<FrontErase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PointerList, ReserveGivesRoomWithoutChangingTheEntries) {
    PointerList<XmlNode> list;
    list.reserve(5);
    EXPECT_EQ(list.capacity(), 5u);
    EXPECT_TRUE(list.empty());
    for (std::size_t i = 0; i < 5; ++i)
        list.push_back(entry(i));
    list.reserve(100);
    EXPECT_GE(list.capacity(), 100u);
    EXPECT_EQ(list.toVector(),
              (std::vector<XmlNode*>{entry(0), entry(1), entry(2), entry(3), entry(4)}));
}

// The lists of a loaded tree are sized exactly; editing them afterwards grows
// them like any other list, and the tree is destroyed as usual.
TEST(PointerList, LoadedListsGrowWhenEdited) {
    XmlNode node;
    ParseOptions options;
    ASSERT_NE(node.parseElement("<a x='1' y='2'><b/><c/></a>", options), nullptr);
    EXPECT_EQ(node.children.capacity(), 2u);
    EXPECT_EQ(node.attributes.capacity(), 2u);
    for (int i = 0; i < 40; ++i) {
        node.adoptChild(new XmlNode)->name = "n";
        node.appendNewAttribute("z", "3");
    }
    ASSERT_TRUE(node.destroyChild(node.children[0]));
    EXPECT_EQ(node.children.size(), 41u);
    EXPECT_EQ(node.attributes.size(), 42u);
    EXPECT_EQ(node.children[0]->name, "c");
    node.clear();
    EXPECT_EQ(oneLine(node), "<a/>");
}

// Swapping exchanges entries and storage, whether the storage lies among
// the tree's records (a short list given exact room) or on the heap.
TEST(PointerList, SwapExchangesEntriesAndStorage) {
    PointerList<XmlNode> shared;
    std::vector<XmlNode*> few = {entry(1), entry(2)};
    shared.insert(shared.end(), few.begin(), few.end());
    PointerList<XmlNode> grown;
    std::vector<XmlNode*> many;
    for (std::size_t i = 0; i < 40; ++i) {
        grown.push_back(entry(i));
        many.push_back(entry(i));
    }
    XmlNode* const* sharedItems = shared.data();
    shared.swap(grown);
    EXPECT_EQ(shared, many);
    EXPECT_EQ(grown, few);
    EXPECT_EQ(grown.data(), sharedItems);
    grown.push_back(entry(3));
    few.push_back(entry(3));
    EXPECT_EQ(grown, few);
}

} // namespace
} // namespace tovelin
