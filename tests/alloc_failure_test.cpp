// Allocation failure at every request of an operation. Global operator new
// is replaced so that the N-th request of the operation throws
// std::bad_alloc; each operation is run once for every N from the first
// request to the last. Each time the exception must reach the caller, the
// tree must stay consistent and destroyable, holding only what was already
// adopted, and (under LeakSanitizer) nothing may leak.
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "node_pool.h"
#include "test_support.h"

namespace {

// The allocation counter behind the replaced operator new. Requests are
// counted only while a FailingAllocation is armed.
long long requestsLeft = -1; // fail when it reaches 0; negative: never
long long requestsMade = 0;
std::size_t failedSize = 0; // the size of the request that failed last

void* allocate(std::size_t size) {
    if (requestsLeft >= 0) {
        ++requestsMade;
        if (requestsLeft-- == 0) {
            failedSize = size;
            return nullptr;
        }
    }
    return std::malloc(size ? size : 1);
}

void* allocateOrThrow(std::size_t size) {
    void* p = allocate(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// The aligned forms, which the pool's blocks take.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (requestsLeft >= 0) {
        ++requestsMade;
        if (requestsLeft-- == 0) {
            failedSize = size;
            throw std::bad_alloc();
        }
    }
    const auto align = static_cast<std::size_t>(alignment);
    void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace tovelin {
namespace {

using testing::oneLine;

// While it lives, the request numbered failAt (counted from 1) fails.
class FailingAllocation {
public:
    explicit FailingAllocation(long long failAt) {
        requestsMade = 0;
        requestsLeft = failAt - 1;
    }
    ~FailingAllocation() { requestsLeft = -1; }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// Runs attempt(failAt) for failAt = 1, 2, ... The attempt arms a
// FailingAllocation around the operation only (never around an assertion,
// which may allocate itself), and returns whether the
// operation threw std::bad_alloc. The run stops at the first failAt past the
// operation's last request; returns the number of failure points tried.
long long pointsTried = 0; // by every test of the program

long long forEveryFailure(const std::function<bool(long long)>& attempt) {
    for (long long failAt = 1;; ++failAt, ++pointsTried) {
        const bool threw = attempt(failAt);
        const bool reached = requestsMade >= failAt;
        EXPECT_EQ(threw, reached) << "at request " << failAt
                                  << (threw ? ": std::bad_alloc without a failed request"
                                            : ": a failed request did not reach the caller");
        if (!reached || ::testing::Test::HasFailure())
            return failAt - 1;
    }
}

// Every link of the branch is as the operations that place nodes set it.
void expectConsistent(const XmlNode& root) {
    struct Level {
        const XmlNode* node;
        std::size_t next;
    };
    std::vector<Level> path{{&root, 0}};
    while (!path.empty()) {
        Level& level = path.back();
        for (const XmlAttribute* attribute : level.node->attributes) {
            ASSERT_NE(attribute, nullptr);
            ASSERT_EQ(attribute->parent, level.node);
        }
        if (level.next == level.node->children.size()) {
            path.pop_back();
            continue;
        }
        const XmlNode* child = level.node->children[level.next++];
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(child->parent, level.node);
        path.push_back({child, 0});
    }
}

// Whether the children of partial print, one by one, as the first children
// of complete do: a failed load keeps only what it had already adopted.
void expectChildrenPrefix(const XmlNode& partial, const XmlNode& complete) {
    ASSERT_LE(partial.children.size(), complete.children.size());
    for (std::size_t i = 0; i < partial.children.size(); ++i)
        EXPECT_EQ(oneLine(*partial.children[i]), oneLine(*complete.children[i])) << "child " << i;
}

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The sample texts of the test program and the fuzz seeds (fuzz/seeds), and
// two texts whose explicit stacks and lists must grow.
std::vector<std::pair<std::string, std::string>> sampleTexts() {
    std::vector<std::pair<std::string, std::string>> texts;
    const std::string directory = TOVELIN_FUZZ_SEEDS;
    const char* names[] = {
        "address_book",
        "no_close_tag",
        "escaped_attribute",
        "spaced_values",
        "bare_ampersand",
        "backslash_path",
        "sections",
        "nested",
        "html",
        "text_before",
        "entities",
        "comment_inside",
        "pi_inside",
        "escaped_marker",
        "open_at_end",
        "repeated_attribute",
        "only_sections",
        "end_tag_first",
        "attribute_error",
        "mismatch_case",
        "declared_entities",
        "declared_attributes",
        "instructions_as_written",
        "markup_entities",
    };
    for (const char* name : names) {
        std::ifstream in(directory + "/" + name + ".xml", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        texts.emplace_back(name, text);
    }
    texts.emplace_back("deep", repeat("<d k='v'>", 40) + "x" + repeat("</d>", 40));
    texts.emplace_back("wide", "<w>" + repeat("<c a='1' b='&amp;'/><!--n-->", 40) + "</w>");
    return texts;
}

// Reports how many failure points the tests of this run went through.
class PointCount : public ::testing::Environment {
public:
    void TearDown() override { std::printf("%lld allocation failure points tried\n", pointsTried); }
};
const auto* const pointCount = ::testing::AddGlobalTestEnvironment(new PointCount);

class AllocationFailure : public ::testing::TestWithParam<std::pair<std::string, std::string>> {
protected:
    void SetUp() override { ASSERT_FALSE(GetParam().second.empty()) << "sample text not found"; }
    const char* text() const { return GetParam().second.c_str(); }
};

std::string caseName(const ::testing::TestParamInfo<std::pair<std::string, std::string>>& info) {
    return info.param.first;
}

INSTANTIATE_TEST_SUITE_P(SampleTexts, AllocationFailure, ::testing::ValuesIn(sampleTexts()),
                         caseName);

TEST_P(AllocationFailure, ParseElementKeepsWhatItAdopted) {
    XmlNode complete;
    ParseOptions completeOptions;
    const char* completeResult = complete.parseElement(text(), completeOptions);
    forEveryFailure([&](long long failAt) {
        XmlNode node;
        ParseOptions options;
        const char* result = nullptr;
        try {
            FailingAllocation failing(failAt);
            result = node.parseElement(text(), options);
        } catch (const std::bad_alloc&) {
            expectConsistent(node);
            expectChildrenPrefix(node, complete);
            return true;
        }
        EXPECT_EQ(result, completeResult);
        EXPECT_EQ(oneLine(node), oneLine(complete));
        return false;
    });
}

// Loads text as a document under every allocation failure, each time with a
// fresh copy of options (the document's own when null): a failed load keeps
// only what it had already adopted.
void expectDocumentLoadsKeepWhatTheyAdopted(const char* text, const ParseOptions* options) {
    auto load = [&](XmlDocument& document) {
        ParseOptions copy = options ? *options : ParseOptions();
        document.parseDocument(text, options ? &copy : nullptr);
    };
    XmlDocument complete;
    load(complete);
    forEveryFailure([&](long long failAt) {
        XmlDocument document;
        try {
            FailingAllocation failing(failAt);
            load(document);
        } catch (const std::bad_alloc&) {
            expectConsistent(document);
            expectChildrenPrefix(document, complete);
            return true;
        }
        EXPECT_EQ(oneLine(document), oneLine(complete));
        return false;
    });
}

TEST_P(AllocationFailure, ParseDocumentKeepsWhatItAdopted) {
    expectDocumentLoadsKeepWhatTheyAdopted(text(), nullptr);
}

TEST_P(AllocationFailure, StandardParseDocumentKeepsWhatItAdopted) {
    const ParseOptions standard = standardXmlOptions();
    expectDocumentLoadsKeepWhatTheyAdopted(text(), &standard);
}

TEST_P(AllocationFailure, ToTextRestoresTabBase) {
    XmlDocument document;
    document.parseDocument(text());
    for (bool newline : {true, false}) {
        PrintOptions options;
        options.newline = newline;
        options.tabBase = 1;
        const std::string complete = document.toText(options);
        forEveryFailure([&](long long failAt) {
            std::string written;
            try {
                FailingAllocation failing(failAt);
                written = document.toText(options);
            } catch (const std::bad_alloc&) {
                EXPECT_EQ(options.tabBase, 1);
                return true;
            }
            EXPECT_EQ(written, complete);
            return false;
        });
    }
}

TEST_P(AllocationFailure, CopyTreeFromLeavesTheTargetAsItWas) {
    XmlDocument document;
    document.parseDocument(text());
    forEveryFailure([&](long long failAt) {
        XmlNode copy;
        copy.appendNewAttribute("old", "attribute");
        copy.adoptChild(new XmlNode)->name = "old child";
        const std::string before = oneLine(copy);
        try {
            FailingAllocation failing(failAt);
            copy.copyTreeFrom(&document);
        } catch (const std::bad_alloc&) {
            expectConsistent(copy);
            EXPECT_EQ(oneLine(copy), before);
            return true;
        }
        EXPECT_EQ(oneLine(copy), oneLine(document));
        return false;
    });
}

TEST_P(AllocationFailure, AppendTreeCopyAddsAWholeCopyOrNothing) {
    XmlDocument document;
    document.parseDocument(text());
    XmlNode holder;
    ParseOptions options;
    holder.parseElement(text(), options);
    const std::string before = oneLine(holder);
    const std::size_t childrenBefore = holder.children.size();
    forEveryFailure([&](long long failAt) {
        try {
            FailingAllocation failing(failAt);
            holder.appendTreeCopy(&document);
        } catch (const std::bad_alloc&) {
            expectConsistent(holder);
            EXPECT_EQ(oneLine(holder), before);
            return true;
        }
        EXPECT_EQ(holder.children.size(), childrenBefore + 1);
        EXPECT_EQ(oneLine(*holder.children.back()), oneLine(document));
        holder.destroyChild(holder.children.back());
        return false;
    });
}

TEST_P(AllocationFailure, QueriesLeaveTheTreeUnchanged) {
    XmlDocument document;
    document.parseDocument(text());
    const std::string before = oneLine(document);
    const XmlNode* top = document.topElement();
    const std::string missing = "no such name";
    forEveryFailure([&](long long failAt) {
        try {
            FailingAllocation failing(failAt);
            document.childList();
            if (top) {
                top->childrenNamed(top->children.empty() ? "" : top->children[0]->name.c_str());
                top->descendantNamed(missing.c_str());
            }
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(oneLine(document), before);
            return true;
        }
        return false;
    });
}

TEST_P(AllocationFailure, EntityConversions) {
    const Entity records[3] = {{'<', "&lt;", 4}, {'&', "&amp;", 5}, {'x', "&#120;", 0}};
    forEveryFailure([&](long long failAt) {
        std::string throughDefault;
        std::string throughBuilt;
        try {
            FailingAllocation failing(failAt);
            const EntityTable table(records, 3);
            throughDefault = defaultEntityTable.decode(defaultEntityTable.encode(text()).c_str());
            throughBuilt = table.decode(table.encode(text()).c_str());
        } catch (const std::bad_alloc&) {
            return true;
        }
        EXPECT_EQ(throughDefault, text());
        EXPECT_EQ(throughBuilt, text());
        return false;
    });
}

// Editing operations that allocate: what was adopted stays, nothing else.
TEST(AllocationFailureEditing, AppendNewAttributeAddsOneOrNothing) {
    XmlNode node;
    forEveryFailure([&](long long failAt) {
        const std::size_t before = node.attributes.size();
        try {
            FailingAllocation failing(failAt);
            node.appendNewAttribute("a fairly long attribute name", "a fairly long value");
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(node.attributes.size(), before);
            expectConsistent(node);
            return true;
        }
        EXPECT_EQ(node.attributes.size(), before + 1);
        return false;
    });
}

// The pool's own requests for blocks fail cleanly too: with no record live
// and no block kept, a load asks for every block it fills.
TEST(AllocationFailurePool, BlockRequestsFailCleanly) {
    const std::string text = "<w>" + repeat("<c a='1' b='&amp;'/>", 2000) + "</w>";
    ASSERT_EQ(pool::usageOfThisThread().liveRecords, 0u);
    long long blockRequestsFailed = 0;
    forEveryFailure([&](long long failAt) {
        pool::releaseSpareBlock();
        bool threw = false;
        {
            XmlNode node;
            ParseOptions options;
            failedSize = 0;
            try {
                FailingAllocation failing(failAt);
                node.parseElement(text.c_str(), options);
            } catch (const std::bad_alloc&) {
                expectConsistent(node);
                threw = true;
            }
        }
        if (threw && failedSize >= 64 * 1024)
            ++blockRequestsFailed;
        EXPECT_EQ(pool::usageOfThisThread().liveRecords, 0u) << "at request " << failAt;
        return threw;
    });
    EXPECT_GE(blockRequestsFailed, 2);
}

// The HTML reading keeps the children and attributes it reads aside until
// their element or tag ends; a failure anywhere must still leave every one
// of them in the tree or freed.
std::vector<std::pair<std::string, std::string>> htmlTexts() {
    std::vector<std::pair<std::string, std::string>> texts;
    const std::string directory = std::string(TOVELIN_FUZZ_SEEDS) + "/../html_seeds";
    for (const char* name : {"foreign", "misnested", "page", "raw"}) {
        std::ifstream in(directory + "/" + name + ".html", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        texts.emplace_back(name, text);
    }
    texts.emplace_back("adoption", "<div><p>a<b>b<i>c<div>d</b>e</i>f</div>g</p><a>h<p>i</a>j");
    texts.emplace_back("long_lists", "<ul>" + repeat("<li>x<a href=#>y</a>z", 40) + "</ul>");
    texts.emplace_back("many_attributes",
                       "<p " + repeat("a1=1 a2='2' a3=\"&amp;\" ", 8) + "a1=dropped>t");
    texts.emplace_back("open_at_end", "<div><span>a<b>b<table><tr><td>c");
    texts.emplace_back("moved_out_of_tables",
                       "<p><b>x</p><table>y<tr>z<td>c</td>w<div>v</div><caption>e</table>"
                       "<a>u<table><a>t</table>");
    return texts;
}

class HtmlAllocationFailure : public ::testing::TestWithParam<std::pair<std::string, std::string>> {
protected:
    void SetUp() override { ASSERT_FALSE(GetParam().second.empty()) << "sample text not found"; }
    const char* text() const { return GetParam().second.c_str(); }
};

INSTANTIATE_TEST_SUITE_P(HtmlTexts, HtmlAllocationFailure, ::testing::ValuesIn(htmlTexts()),
                         caseName);

TEST_P(HtmlAllocationFailure, ReadingLeavesAConsistentTreeAndFreesTheRest) {
    for (const bool asDocument : {true, false}) {
        SCOPED_TRACE(asDocument ? "document" : "element");
        ParseOptions options;
        options.html = true;
        // Read into a document, or into an element the document holds.
        auto read = [&](XmlDocument& document, XmlNode* element) {
            if (element)
                element->parseElement(text(), options);
            else
                document.parseDocument(text(), &options);
        };
        XmlDocument complete;
        read(complete, asDocument ? nullptr : complete.adoptChild(new XmlNode));
        const std::size_t liveBefore = pool::usageOfThisThread().liveRecords;
        forEveryFailure([&](long long failAt) {
            bool threw = false;
            {
                XmlDocument document;
                XmlNode* element = asDocument ? nullptr : document.adoptChild(new XmlNode);
                try {
                    FailingAllocation failing(failAt);
                    read(document, element);
                } catch (const std::bad_alloc&) {
                    expectConsistent(document);
                    threw = true;
                }
                if (!threw) {
                    EXPECT_EQ(oneLine(document), oneLine(complete));
                }
            }
            EXPECT_EQ(pool::usageOfThisThread().liveRecords, liveBefore) << "at request " << failAt;
            return threw;
        });
    }
}

} // namespace
} // namespace tovelin
