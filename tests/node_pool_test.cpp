// The storage of nodes and attributes: a tree edited for a long time keeps
// its heap, and trees built by one thread are destroyed by another while
// both go on working (run under ThreadSanitizer by the tsan preset).
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "node_pool.h"
#include "test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOVELIN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TOVELIN_TEST_SANITIZED 1
#endif
#endif

namespace tovelin {
namespace {

using testing::oneLine;
using testing::repeat;

// The heap in use as glibc counts it; 0 where it cannot be known (another C
// library, or a sanitizer's own allocator).
std::size_t heapInUse() {
#if defined(__GLIBC__) && !defined(TOVELIN_TEST_SANITIZED)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

XmlNode* newNode(const char* name) {
    auto* node = new XmlNode;
    node->name = name;
    return node;
}

// 1,000 groups of 99 children under one root, 100,000 nodes in all. Each
// step destroys a child of one group and adopts a new node into another, two
// million times. The heap (glibc's count, and the pool's blocks) must stay
// within 1.5 times what the tree held when it was built.
TEST(Pool, ALongEditedTreeKeepsItsHeap) {
    const std::size_t heapBefore = heapInUse();
    const std::size_t blocksBefore = pool::usageOfThisThread().blockBytes;
    // A name longer than a string keeps in place, so that names take heap
    // blocks as well.
    const char* const name = "a child with a longer name";
    XmlNode root;
    std::vector<XmlNode*> groups;
    for (int g = 0; g < 1000; ++g) {
        XmlNode* group = root.adoptChild(newNode("group"));
        groups.push_back(group);
        for (int c = 0; c < 99; ++c)
            group->adoptChild(newNode(name))->appendNewAttribute("k", "v");
    }
    const std::size_t heapBuilt = heapInUse() - heapBefore;
    const std::size_t blocksBuilt = pool::usageOfThisThread().blockBytes - blocksBefore;

    std::mt19937 random(21);
    std::uniform_int_distribution<std::size_t> pick(0, groups.size() - 1);
    for (int step = 0; step < 2000000; ++step) {
        XmlNode* from = groups[pick(random)];
        if (!from->children.empty()) {
            ASSERT_TRUE(from->destroyChild(from->children[step % from->children.size()]));
        }
        XmlNode* added = groups[pick(random)]->adoptChild(newNode(name));
        added->appendNewAttribute("k", "v");
    }
    std::size_t nodes = 0;
    for (const XmlNode* group : groups)
        nodes += 1 + group->children.size();
    EXPECT_GE(nodes, 100000u);

    const std::size_t blocksNow = pool::usageOfThisThread().blockBytes - blocksBefore;
    std::printf("pool blocks: %zu bytes built, %zu after the edits; heap: %zu, %zu\n", blocksBuilt,
                blocksNow, heapBuilt, heapBuilt ? heapInUse() - heapBefore : 0);
    EXPECT_LE(blocksNow, blocksBuilt * 3 / 2) << "built " << blocksBuilt;
    if (heapBuilt != 0) {
        const std::size_t heapNow = heapInUse() - heapBefore;
        EXPECT_LE(heapNow, heapBuilt * 3 / 2) << "built " << heapBuilt;
    }
}

// Records of every size, pooled and larger than the largest class, filled
// to their last byte and released in an order unlike the one they were
// taken in: each goes back where it came from (a wrong block or an overlap
// shows under AddressSanitizer), and the pool's count returns to where it
// was.
TEST(Pool, RecordsOfEverySizeGoBackWhereTheyCameFrom) {
    const std::size_t liveBefore = pool::usageOfThisThread().liveRecords;
    std::vector<std::pair<unsigned char*, std::size_t>> records;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size = 0; size <= 600; size += 1 + size / 16) {
            auto* record = static_cast<unsigned char*>(pool::allocate(size));
            std::memset(record, static_cast<int>(size & 0xff), size);
            records.emplace_back(record, size);
        }
    }
    for (std::size_t i = 0; i < records.size(); i += 2)
        pool::release(records[i].first);
    for (std::size_t i = 1; i < records.size(); i += 2) {
        const auto& [record, size] = records[i];
        for (std::size_t b = 0; b < size; ++b)
            ASSERT_EQ(record[b], size & 0xff) << "size " << size;
        pool::release(record);
    }
    EXPECT_EQ(pool::usageOfThisThread().liveRecords, liveBefore);
}

// A node of a type derived by the caller, larger than any pooled record,
// is destroyed through its parent like any other.
TEST(Pool, ALargeDerivedNodeIsDestroyedThroughItsParent) {
    struct LargeNode : XmlNode {
        char payload[1000] = {};
    };
    const std::size_t liveBefore = pool::usageOfThisThread().liveRecords;
    {
        XmlNode root;
        for (int i = 0; i < 3; ++i)
            root.adoptChild(new LargeNode)->name = "large";
        root.adoptChild(newNode("small"));
        EXPECT_EQ(oneLine(root), "<><large/><large/><large/><small/></>");
        EXPECT_TRUE(root.destroyChild(root.children[1]));
    }
    EXPECT_EQ(pool::usageOfThisThread().liveRecords, liveBefore);
}

const std::string wide =
    "<w>" + repeat("<c a='1' b='a longer attribute value'><d/></c>", 3000) + "</w>";

std::unique_ptr<XmlNode> load(const std::string& text) {
    auto node = std::make_unique<XmlNode>();
    ParseOptions options;
    node->parseElement(text.c_str(), options);
    return node;
}

// A tree built by a thread that has ended is destroyed by another: the
// records go back to the ended thread's pool, which then goes too.
TEST(Pool, ATreeOutlivesTheThreadThatBuiltIt) {
    const std::string expected = oneLine(*load(wide));
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<XmlNode> tree;
        std::thread builder([&] { tree = load(wide); });
        builder.join();
        EXPECT_EQ(oneLine(*tree), expected);
        tree.reset();
    }
}

// Trees built here are destroyed by another thread while this one builds
// more, so records come back from the other thread while this one takes
// records from the same pool; and the other thread's own trees end here.
TEST(Pool, TreesPassBetweenThreadsAtWork) {
    const std::size_t liveBefore = pool::usageOfThisThread().liveRecords;
    const std::string expected = oneLine(*load(wide));
    std::vector<std::unique_ptr<XmlNode>> built;
    for (int i = 0; i < 4; ++i)
        built.push_back(load(wide));
    std::vector<std::unique_ptr<XmlNode>> theirs;
    std::thread other([&] {
        for (auto& tree : built)
            tree.reset();
        for (int i = 0; i < 4; ++i)
            theirs.push_back(load(wide));
    });
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(oneLine(*load(wide)), expected);
    other.join();
    for (auto& tree : theirs) {
        EXPECT_EQ(oneLine(*tree), expected);
        tree.reset();
    }
    for (int i = 0; i < 2; ++i)
        load(wide);
    EXPECT_EQ(pool::usageOfThisThread().liveRecords, liveBefore);
}

// Builds a small tree into *into in the destructor of a thread_local
// object: made on the thread's first use of it, before any record, it is
// destroyed after the thread's pool has ended.
const char* const treeOfThreadEnd = "<end a='1'><b/><c>text</c></end>";
struct TreeAtThreadEnd {
    std::unique_ptr<XmlNode>* into = nullptr;
    ~TreeAtThreadEnd() {
        if (into)
            *into = load(treeOfThreadEnd);
    }
};
thread_local TreeAtThreadEnd treeAtThreadEnd;

// What a short-lived thread hands to the main thread, which keeps it.
struct ThreadResult {
    const char* name;
    std::function<void(std::unique_ptr<XmlNode>&)> run;
    const char* result; // loaded, the tree the thread hands over
};

// Threads run one after another, each leaving a little to the main thread:
// the first node of a large tree it built, or a tree it built as it ended.
// Each new thread takes over the storage the ended one left, so the heap
// held after 100 threads stays near what it was after 10; each ended thread
// leaving its blocks behind would multiply it by ten.
TEST(Pool, ThreadsThatEndOneAfterAnotherShareTheirStorage) {
    const ThreadResult cases[] = {
        {"one node of a large tree",
         [](std::unique_ptr<XmlNode>& out) {
             auto tree = load(wide);
             XmlNode* first = tree->children.front();
             tree->children.erase(tree->children.begin());
             first->parent = nullptr;
             out.reset(first);
         },
         "<c a='1' b='a longer attribute value'><d/></c>"},
        {"a tree built after the pool ended",
         [](std::unique_ptr<XmlNode>& out) {
             treeAtThreadEnd.into = &out;
             load(wide);
         },
         treeOfThreadEnd},
    };
    for (const ThreadResult& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = oneLine(*load(c.result));
        const std::size_t heapBefore = heapInUse();
        std::vector<std::unique_ptr<XmlNode>> kept;
        std::size_t heapAfterTen = 0;
        for (int i = 1; i <= 100; ++i) {
            kept.emplace_back();
            std::thread([&] { c.run(kept.back()); }).join();
            ASSERT_TRUE(kept.back());
            EXPECT_EQ(oneLine(*kept.back()), expected);
            if (i == 10)
                heapAfterTen = heapInUse() - heapBefore;
        }
        if (heapAfterTen != 0) {
            const std::size_t heapNow = heapInUse() - heapBefore;
            std::printf("%s: heap %zu bytes after 10 threads, %zu after 100\n", c.name,
                        heapAfterTen, heapNow);
            EXPECT_LE(heapNow, 2 * heapAfterTen);
        }
    }
}

// A thread ends while branches of its tree live in other threads, which
// destroy them at once while new threads start, one of them taking over
// the ended thread's storage as the records come back to it.
TEST(Pool, AnEndedThreadsStorageIsTakenOverWhileRecordsComeBack) {
    const std::string expected = oneLine(*load(wide));
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<XmlNode>> branches;
        std::thread([&] {
            auto tree = load(wide);
            while (!tree->children.empty()) {
                branches.push_back(std::make_unique<XmlNode>());
                for (int i = 0; i < 500 && !tree->children.empty(); ++i) {
                    XmlNode* child = tree->children.back();
                    tree->children.pop_back();
                    child->parent = nullptr;
                    branches.back()->adoptChild(child);
                }
            }
        }).join();
        std::vector<std::thread> threads;
        for (auto& branch : branches)
            threads.emplace_back([&branch] { branch.reset(); });
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                for (int k = 0; k < 2; ++k)
                    EXPECT_EQ(oneLine(*load(wide)), expected);
            });
        for (std::thread& thread : threads)
            thread.join();
    }
}

} // namespace
} // namespace tovelin
