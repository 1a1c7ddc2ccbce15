#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace tovelin {
namespace {

using testing::oneLine;

const char* const addressBook =
    "<AddressBook description=\"book of zed\"><Person type='me'><Name>Rask,Dova Len</Name>"
    "<Nick>zed</Nick></Person><Person type='friend'><Name>Tamm,Oli Veer</Name><Nick>otv</Nick>"
    "</Person><Person type=friend><Name>Pell,Ari Sund</Name><Nick>kestrel</Nick></Person>"
    "<Information count='3'/></AddressBook>";

// A node loaded from the address book, for the query and copy tests.
class AddressBook : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(book.parseElement(addressBook, defaultParseOptions), nullptr);
    }
    XmlNode book;
};

// Every node and attribute of a branch, to check that copies share nothing.
void collect(const XmlNode& node, std::set<const void*>& seen) {
    seen.insert(&node);
    for (const XmlAttribute* attribute : node.attributes)
        seen.insert(attribute);
    for (const XmlNode* child : node.children)
        collect(*child, seen);
}

// Checks that every node below node has its holder as parent and the given
// document.
void expectLinks(const XmlNode& node, const XmlDocument* document) {
    for (const XmlNode* child : node.children) {
        EXPECT_EQ(child->parent, &node);
        EXPECT_EQ(child->document, document);
        expectLinks(*child, document);
    }
    for (const XmlAttribute* attribute : node.attributes)
        EXPECT_EQ(attribute->parent, &node);
}

XmlNode* newElement(const char* name) {
    auto* node = new XmlNode;
    node->name = name;
    return node;
}

// ---------------------------------------------------------------------------
// Model

TEST(Model, NewNodeAndDocument) {
    XmlNode node;
    EXPECT_TRUE(node.name.empty());
    EXPECT_TRUE(node.value.empty());
    EXPECT_TRUE(node.children.empty());
    EXPECT_TRUE(node.attributes.empty());
    EXPECT_EQ(node.kind, NodeKind::Element);
    EXPECT_EQ(node.parent, nullptr);
    EXPECT_EQ(node.document, nullptr);

    XmlDocument document;
    EXPECT_EQ(document.kind, NodeKind::Document);
    EXPECT_EQ(document.document, &document);
    EXPECT_EQ(document.parent, nullptr);
    EXPECT_TRUE(document.children.empty());
    EXPECT_FALSE(document.parseOptions.trimValue);
    EXPECT_TRUE(document.parseOptions.decodeEntities);
    EXPECT_EQ(document.parseOptions.entities, &defaultEntityTable);
    EXPECT_EQ(document.parseOptions.escapeChar, '\\');
    EXPECT_FALSE(document.parseOptions.forceParse);
    EXPECT_FALSE(document.parseOptions.errorOccurred);
    EXPECT_EQ(document.parseOptions.errorPosition, nullptr);
    EXPECT_EQ(document.parseOptions.errorCode, ParseError::NoError);
    EXPECT_TRUE(document.parseOptions.errorMessage.empty());
}

TEST_F(AddressBook, ClearKeepsTheNodesOwnFields) {
    XmlDocument document;
    XmlNode fakeParent;
    book.parent = &fakeParent;
    book.document = &document;
    book.value = "v";
    book.clear();
    EXPECT_TRUE(book.children.empty());
    EXPECT_TRUE(book.attributes.empty());
    EXPECT_EQ(book.name, "AddressBook");
    EXPECT_EQ(book.value, "v");
    EXPECT_EQ(book.parent, &fakeParent);
    EXPECT_EQ(book.document, &document);
    book.clear(); // clearing an empty node changes nothing
    EXPECT_EQ(book.name, "AddressBook");
}

TEST_F(AddressBook, PointersToChildrenSurviveAppends) {
    XmlNode* first = book.childAt(0);
    for (int i = 0; i < 1000; ++i)
        book.adoptChild(newElement("more"));
    EXPECT_EQ(book.childAt(0), first);
    EXPECT_EQ(first->name, "Person");
}

// ---------------------------------------------------------------------------
// Queries

TEST(Queries, OnANewNode) {
    XmlNode node;
    EXPECT_EQ(node.childCount(), 0);
    EXPECT_EQ(node.childAt(0), nullptr);
    EXPECT_TRUE(node.childList().empty());
    EXPECT_EQ(node.descendantNamed(""), nullptr);
}

TEST_F(AddressBook, ChildAtIsBounded) {
    EXPECT_EQ(book.childCount(), 4);
    EXPECT_EQ(book.childAt(-1), nullptr);
    EXPECT_EQ(book.childAt(book.childCount()), nullptr);
    EXPECT_EQ(book.childAt(book.childCount() - 1)->name, "Information");
}

TEST_F(AddressBook, NamesAreCaseSensitive) {
    EXPECT_EQ(book.childNamed("person"), nullptr);
    EXPECT_EQ(book.childNamed("Person"), book.childAt(0));
    EXPECT_EQ(book.attributeNamed("Description"), nullptr);
    EXPECT_EQ(book.attributeNamed("description")->value, "book of zed");
}

TEST_F(AddressBook, ChildrenNamedKeepsTheirOrder) {
    std::vector<XmlNode*> persons = book.childrenNamed("Person");
    ASSERT_EQ(persons.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(persons[static_cast<std::size_t>(i)], book.childAt(i));
    EXPECT_TRUE(book.childrenNamed("Nobody").empty());
}

TEST_F(AddressBook, ChildListIsASnapshot) {
    std::vector<XmlNode*> before = book.childList();
    book.adoptChild(newElement("later"));
    EXPECT_EQ(before.size(), 4u);
    EXPECT_EQ(book.childCount(), 5);
}

TEST_F(AddressBook, ChildAttributeValue) {
    EXPECT_STREQ(book.childAttributeValue("Information", "count"), "3");
    EXPECT_EQ(book.childAttributeValue("Information", "missing"), nullptr);
    EXPECT_EQ(book.childAttributeValue("Missing", "count"), nullptr);
    EXPECT_EQ(book.childAttribute("Person", "type")->value, "me");
    book.childAt(3)->attributes[0]->value.clear();
    const char* empty = book.childAttributeValue("Information", "count");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
}

TEST(Queries, ChildAttributeAsksOnlyTheFirstChildOfThatName) {
    XmlNode node;
    node.parseElement("<r><Information/><Information count='3'/></r>", defaultParseOptions);
    EXPECT_EQ(node.childAttribute("Information", "count"), nullptr);
    EXPECT_EQ(node.childAttributeValue("Information", "count"), nullptr);
}

TEST(Queries, DescendantNamedSearchesDepthFirstInDocumentOrder) {
    XmlNode node;
    node.parseElement("<A>  <B>\t <C/>\t <D/>  </B></A>", defaultParseOptions);
    EXPECT_EQ(node.descendantNamed("D"), node.childAt(0)->childAt(1));
    EXPECT_EQ(node.descendantNamed("B"), node.childAt(0));
    EXPECT_EQ(node.descendantNamed("A"), nullptr); // the starting node is not compared

    XmlNode two;
    two.parseElement("<r><x><y><m id='deep'/></y></x><m id='shallow'/></r>", defaultParseOptions);
    EXPECT_EQ(two.descendantNamed("m")->attributes[0]->value, "deep");
}

TEST(Queries, ChildPositionComparesIdentity) {
    XmlNode node;
    node.parseElement("<r><a><g/></a><a/></r>", defaultParseOptions);
    XmlNode other;
    other.name = "a";
    EXPECT_EQ(node.childPosition(node.childAt(1)), std::optional<std::size_t>(1));
    EXPECT_FALSE(node.childPosition(node.childAt(0)->childAt(0)).has_value());
    EXPECT_FALSE(node.childPosition(&other).has_value());
    EXPECT_FALSE(node.childPosition(&node).has_value());
}

TEST(Queries, TopElementPassesOverSections) {
    XmlDocument document;
    document.parseDocument("<?p?><!--c--><![CDATA[d]]><top/>");
    ASSERT_EQ(document.childCount(), 4);
    EXPECT_EQ(document.topElement(), document.childAt(3));

    XmlDocument sectionsOnly;
    sectionsOnly.parseDocument("<?p?><!--c-->");
    EXPECT_EQ(sectionsOnly.topElement(), nullptr);
}

// ---------------------------------------------------------------------------
// Editing

TEST(Editing, AdoptChildSetsTheLinksOfTheTopNodeOnly) {
    XmlDocument document;
    XmlNode* top = document.adoptChild(newElement("top"));
    XmlDocument elsewhere;
    XmlNode* branch = newElement("branch");
    branch->document = &elsewhere;
    XmlNode* below = branch->adoptChild(newElement("below"));

    EXPECT_EQ(top->adoptChild(branch), branch);
    EXPECT_EQ(top->childAt(top->childCount() - 1), branch);
    EXPECT_EQ(branch->parent, top);
    EXPECT_EQ(branch->document, &document);
    EXPECT_EQ(below->document, &elsewhere);
    EXPECT_EQ(below->parent, branch);
}

TEST_F(AddressBook, DestroyChildRemovesOnlyChildren) {
    XmlNode* second = book.childAt(1);
    XmlNode* grandchild = second->childAt(0);
    EXPECT_FALSE(book.destroyChild(grandchild));
    EXPECT_FALSE(book.destroyChild(&book));
    EXPECT_EQ(book.childCount(), 4);

    EXPECT_TRUE(book.destroyChild(book.childAt(0)));
    ASSERT_EQ(book.childCount(), 3);
    EXPECT_EQ(book.childAt(0), second);
    EXPECT_EQ(book.childAt(2)->name, "Information");
}

TEST(Editing, Attributes) {
    XmlNode node;
    node.name = "n";
    XmlAttribute* made = node.makeAttribute("a", "1");
    EXPECT_TRUE(node.attributes.empty());
    EXPECT_EQ(made->parent, nullptr);
    EXPECT_EQ(node.adoptAttribute(made), made);
    EXPECT_EQ(made->parent, &node);
    node.appendNewAttribute("a", "2");
    ASSERT_EQ(node.attributes.size(), 2u);
    EXPECT_EQ(node.attributes[1]->value, "2");
    EXPECT_EQ(node.attributes[1]->parent, &node);
    EXPECT_EQ(node.attributeNamed("a"), made);
}

// ---------------------------------------------------------------------------
// Copies

TEST_F(AddressBook, CopyFieldsTakesNoChildren) {
    XmlDocument document;
    XmlNode holder;
    book.parent = &holder;
    book.document = &document;
    XmlNode target;
    target.adoptChild(newElement("old"));
    target.appendNewAttribute("old", "x");
    target.copyFieldsFrom(&book);
    EXPECT_EQ(oneLine(target), "<AddressBook description=\"book of zed\" />");
    EXPECT_EQ(target.parent, &holder);
    EXPECT_EQ(target.document, &document);
    EXPECT_NE(target.attributes[0], book.attributes[0]);
    EXPECT_EQ(target.attributes[0]->parent, &target);
}

TEST_F(AddressBook, CopyFieldsFromItself) {
    book.value = "v";
    book.copyFieldsFrom(&book);
    EXPECT_EQ(oneLine(book), "<AddressBook>v</AddressBook>");
}

TEST_F(AddressBook, CopyTreeSharesNothingAndOutlivesTheSource) {
    XmlDocument document;
    book.document = &document;
    auto source = std::make_unique<XmlNode>();
    source->copyTreeFrom(&book);
    const std::string text = oneLine(book);

    XmlNode copy;
    copy.copyTreeFrom(source.get());
    EXPECT_EQ(oneLine(copy), text);
    std::set<const void*> sourceParts, copyParts;
    collect(*source, sourceParts);
    collect(copy, copyParts);
    for (const void* part : copyParts)
        EXPECT_EQ(sourceParts.count(part), 0u);
    EXPECT_EQ(copy.document, &document);
    expectLinks(copy, &document);

    source.reset();
    EXPECT_EQ(oneLine(copy), text);
}

TEST_F(AddressBook, AppendTreeCopy) {
    XmlDocument sourceDocument;
    book.document = &sourceDocument;
    XmlDocument document;
    XmlNode* holder = document.adoptChild(newElement("holder"));
    XmlNode* copy = holder->appendTreeCopy(&book);
    ASSERT_EQ(holder->childCount(), 1);
    EXPECT_EQ(holder->childAt(0), copy);
    EXPECT_EQ(copy->parent, holder);
    EXPECT_EQ(copy->document, &document);
    EXPECT_EQ(oneLine(*copy), oneLine(book));
    // The copies below keep the document the copy was made for.
    EXPECT_EQ(copy->childAt(0)->document, &sourceDocument);
}

TEST_F(AddressBook, AppendTreeCopyOfItself) {
    const std::string before = oneLine(book);
    book.appendTreeCopy(&book);
    ASSERT_EQ(book.childCount(), 5);
    EXPECT_EQ(oneLine(*book.childAt(4)), before);
}

} // namespace
} // namespace tovelin
