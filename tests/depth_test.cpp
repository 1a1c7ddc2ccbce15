// Trees far deeper than any call stack could hold: every walk is a loop.
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "test_support.h"

namespace tovelin {
namespace {

constexpr int deep = 1000000;

using testing::repeat;

// The one-line text of a chain of depth elements named a.
std::string chainText(int depth) {
    return repeat("<a>", depth - 1) + "<a/>" + repeat("</a>", depth - 1);
}

// Follows the first child down; returns the number of levels including node.
int depthOf(const XmlNode& node) {
    int levels = 1;
    for (const XmlNode* n = &node; !n->children.empty(); n = n->children[0])
        ++levels;
    return levels;
}

// A chain of depth nodes built with adoptChild; the deepest is named bottom.
std::unique_ptr<XmlNode> buildChain(int depth) {
    auto top = std::make_unique<XmlNode>();
    top->name = "a";
    XmlNode* current = top.get();
    for (int i = 1; i < depth; ++i) {
        auto* child = new XmlNode;
        child->name = i == depth - 1 ? "bottom" : "a";
        current = current->adoptChild(child);
    }
    return top;
}

TEST(Depth, StartTagsOnly) {
    const std::string text = repeat("<a>", deep);
    ParseOptions options;
    XmlNode node;
    EXPECT_EQ(node.parseElement(text.c_str(), options), text.c_str() + text.size());
    EXPECT_FALSE(options.errorOccurred);
    EXPECT_EQ(depthOf(node), deep);
    EXPECT_EQ(testing::oneLine(node), chainText(deep));
}

TEST(Depth, StartAndEndTags) {
    const std::string text = repeat("<a>", deep) + repeat("</a>", deep);
    XmlNode node;
    EXPECT_EQ(node.parseElement(text.c_str(), defaultParseOptions), text.c_str() + text.size());
    EXPECT_EQ(depthOf(node), deep);
    EXPECT_EQ(testing::oneLine(node), chainText(deep));
}

TEST(Depth, FailedDeepLoadKeepsWhatItBuilt) {
    const std::string text = repeat("<a>", deep) + "</b>";
    ParseOptions options;
    XmlNode node;
    EXPECT_EQ(node.parseElement(text.c_str(), options), nullptr);
    EXPECT_EQ(options.errorCode, ParseError::EndTagMismatch);
    EXPECT_EQ(depthOf(node), deep);
}

TEST(Depth, IndentedOutputTooLargeForMemoryFailsAtOnce) {
    // Indented output of a chain needs one TAB per level on every line, so its
    // size grows with the square of the depth: here about 10^12 bytes.
    auto chain = buildChain(deep);
    EXPECT_THROW(chain->toText(defaultPrintOptions), std::bad_alloc);
    EXPECT_EQ(defaultPrintOptions.tabBase, 0);
}

TEST(Depth, IndentedOutputOfAModeratelyDeepTree) {
    constexpr int depth = 3000;
    auto chain = buildChain(depth);
    std::string expected;
    for (int i = 0; i < depth - 1; ++i)
        expected += "\r\n" + std::string(static_cast<std::size_t>(i), '\t') + "<a>";
    expected += "\r\n" + std::string(depth - 1, '\t') + "<bottom/>";
    for (int i = depth - 2; i >= 0; --i)
        expected += "\r\n" + std::string(static_cast<std::size_t>(i), '\t') + "</a>";
    EXPECT_EQ(chain->toText(defaultPrintOptions), expected);
}

TEST(Depth, BuiltChainIsSearchedCopiedAndDestroyed) {
    auto chain = buildChain(deep);
    const XmlNode* bottom = chain->descendantNamed("bottom");
    ASSERT_NE(bottom, nullptr);
    EXPECT_TRUE(bottom->children.empty());
    EXPECT_EQ(chain->descendantNamed("missing"), nullptr);

    const std::string text = testing::oneLine(*chain);
    XmlNode copy;
    copy.copyTreeFrom(chain.get());
    EXPECT_EQ(depthOf(copy), deep);
    EXPECT_EQ(testing::oneLine(copy), text);

    XmlNode holder;
    holder.appendTreeCopy(chain.get());
    EXPECT_EQ(depthOf(holder), deep + 1);

    EXPECT_TRUE(chain->destroyChild(chain->childAt(0)));
    EXPECT_EQ(chain->childCount(), 0);
    copy.clear();
    EXPECT_TRUE(copy.children.empty());
}

TEST(Depth, DeepDocumentLoad) {
    const std::string text = "<!--c-->" + repeat("<a>", deep) + repeat("</a>", deep) + "<!--d-->";
    XmlDocument document;
    EXPECT_EQ(document.parseDocument(text.c_str()), text.c_str() + text.size());
    ASSERT_EQ(document.childCount(), 3);
    EXPECT_EQ(depthOf(*document.topElement()), deep);
}

} // namespace
} // namespace tovelin
