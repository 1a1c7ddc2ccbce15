/*
 * Exercises an XML tree library: querying nodes, editing the tree, copying within and between
 * trees, and loading text into nodes. Many tests parse a short literal, act on the result, then
 * compare its one-line text, its shape or its parent and document pointers with the expected ones.
 * Tables of lambdas feed the parameterised suites, and each row gets newly built trees, so one row
 * cannot disturb the next. Nodes travel as raw pointers: one made with new belongs to its maker
 * until an adopt call accepts it. Some suites also compare the thread's count of live pool
 * records, and there the counter has to be declared before the trees.
 */
#include <tovelin/tovelin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "node_pool.h"
#include "test_support.h"

namespace tovelin {
namespace {

using testing::expectLinks;
using testing::oneLine;
using testing::shape;

// The tests count on this layout: three Person children at indices 0 to 2, then Information at
// index 3. The quoting is mixed on purpose of coverage: double quotes, single quotes, and a bare
// friend on the third Person, which the loader has to accept for the fixture to load at all.
const char* const addressBook =
    "<AddressBook description=\"book of zed\"><Person type='me'><Name>Rask,Dova Len</Name>"
    "<Nick>zed</Nick></Person><Person type='friend'><Name>Tamm,Oli Veer</Name><Nick>otv</Nick>"
    "</Person><Person type=friend><Name>Pell,Ari Sund</Name><Nick>kestrel</Nick></Person>"
    "<Information count='3'/></AddressBook>";

// A node loaded from the address book, for the query and copy tests.
class AddressBook : public ::testing::Test {
protected:
    void SetUp() override {
        // A null result means the load failed. The fatal assertion in SetUp then keeps the test
        // body from running on a half-filled node.
        ASSERT_NE(book.parseElement(addressBook, defaultParseOptions), nullptr);
    }
    // The parsed element becomes this node itself and not a child of it, so childAt(0) is the
    // first Person. No document is involved.
    XmlNode book;
};

// Every node and attribute of a branch, to check that copies share nothing.
void collect(const XmlNode& node, std::set<const void*>& seen) {
    // Addresses go in as void pointers so that nodes and attributes fit in one set.
    seen.insert(&node);
    for (const XmlAttribute* attribute : node.attributes)
        seen.insert(attribute);
    for (const XmlNode* child : node.children)
        collect(*child, seen);
}

// A new element, owned by the caller until a node adopts it.
XmlNode* newElement(const char* name) {
    // A new XmlNode already has the kind Element, so the name is all that has to be set.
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
    // A document is its own document, while a plain node has none. Nodes adopted under a document
    // are expected to receive this same address.
    EXPECT_EQ(document.document, &document);
    EXPECT_EQ(document.parent, nullptr);
    EXPECT_TRUE(document.children.empty());
    EXPECT_FALSE(document.parseOptions.trimValue);
    EXPECT_TRUE(document.parseOptions.decodeEntities);
    // Compared by address: the default options refer to the shared table and hold no copy of it.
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
    // Both links are set by hand, and fakeParent does not list book among its children. They are
    // only there to show that clear leaves them as they were.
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
    // A thousand appends make the list of child pointers grow again and again. The nodes are
    // separate objects that the list points to, so a pointer taken earlier must still be the same
    // node.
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
    // The starting node is not compared with the name, so a node without descendants has nothing
    // to return.
    EXPECT_EQ(node.descendantNamed(""), nullptr);
}

TEST_F(AddressBook, ChildAtIsBounded) {
    EXPECT_EQ(book.childCount(), 4);
    // The index is signed, so the range needs a check at both ends. With four children, 0 to 3 are
    // valid, and both -1 and 4 give null.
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
    // The Persons are the first three children, so result i has to be the very node that
    // childAt(i) returns. A name without a match gives an empty vector.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(persons[static_cast<std::size_t>(i)], book.childAt(i));
    EXPECT_TRUE(book.childrenNamed("Nobody").empty());
}

TEST_F(AddressBook, ChildListIsASnapshot) {
    // The list is returned by value, so the later append is not seen in it: before still has 4
    // entries while the node has 5 children. Its entries still point at the live nodes.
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
    // Empties the value of Information's count but leaves the attribute in place. This separates
    // the two answers a caller must tell apart: null for a missing child or attribute, and an
    // empty string for an attribute that is there without a value.
    book.childAt(3)->attributes[0]->value.clear();
    const char* empty = book.childAttributeValue("Information", "count");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
}

TEST(Queries, ChildAttributeAsksOnlyTheFirstChildOfThatName) {
    XmlNode node;
    // The first Information has no count, so the lookup ends there with null, although the second
    // one has count 3. A caller that wants a match from any child has to go through childrenNamed.
    node.parseElement("<r><Information/><Information count='3'/></r>", defaultParseOptions);
    EXPECT_EQ(node.childAttribute("Information", "count"), nullptr);
    EXPECT_EQ(node.childAttributeValue("Information", "count"), nullptr);
}

TEST(Queries, DescendantNamedSearchesDepthFirstInDocumentOrder) {
    XmlNode node;
    node.parseElement("<A>  <B>\t <C/>\t <D/>  </B></A>", defaultParseOptions);
    // D is at index 1, right after C, although spaces and tabs stand between the tags: with the
    // default options, such blanks make no child nodes.
    EXPECT_EQ(node.descendantNamed("D"), node.childAt(0)->childAt(1));
    EXPECT_EQ(node.descendantNamed("B"), node.childAt(0));
    EXPECT_EQ(node.descendantNamed("A"), nullptr); // the starting node is not compared

    XmlNode two;
    // The deep m lies three levels down but comes first in the text. A search level by level would
    // return the shallow one, so this literal tells the two orders apart.
    two.parseElement("<r><x><y><m id='deep'/></y></x><m id='shallow'/></r>", defaultParseOptions);
    EXPECT_EQ(two.descendantNamed("m")->attributes[0]->value, "deep");
}

TEST(Queries, ChildPositionComparesIdentity) {
    XmlNode node;
    node.parseElement("<r><a><g/></a><a/></r>", defaultParseOptions);
    XmlNode other;
    // Given the same name as the two children, so that a comparison by name would wrongly find it.
    // A grandchild and the node itself are no children either and give an empty optional.
    other.name = "a";
    EXPECT_EQ(node.childPosition(node.childAt(1)), std::optional<std::size_t>(1));
    EXPECT_FALSE(node.childPosition(node.childAt(0)->childAt(0)).has_value());
    EXPECT_FALSE(node.childPosition(&other).has_value());
    EXPECT_FALSE(node.childPosition(&node).has_value());
}

TEST(Queries, TopElementPassesOverSections) {
    XmlDocument document;
    // The instruction, the comment and the CDATA section each count as a child, which puts the
    // element at index 3. With sections alone there is no top element and the answer is null.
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
    // Set by hand so that the two documents can be told apart after the move. The node below takes
    // this value when branch adopts it.
    branch->document = &elsewhere;
    XmlNode* below = branch->adoptChild(newElement("below"));

    EXPECT_EQ(top->adoptChild(branch), branch);
    EXPECT_EQ(top->childAt(top->childCount() - 1), branch);
    EXPECT_EQ(branch->parent, top);
    EXPECT_EQ(branch->document, &document);
    // Adoption does not walk down the branch: below keeps the document it had, while branch itself
    // gets the new holder's. Code that moves a branch between documents cannot take the document
    // of the lower nodes for granted. Contrast appendTreeCopy, where the links of the whole copy
    // are expected to name the holder's document.
    EXPECT_EQ(below->document, &elsewhere);
    EXPECT_EQ(below->parent, branch);
}

TEST_F(AddressBook, DestroyChildRemovesOnlyChildren) {
    XmlNode* second = book.childAt(1);
    XmlNode* grandchild = second->childAt(0);
    // A grandchild and the node itself are both refused. The pointers stay usable afterwards,
    // which the later comparison with second depends on.
    EXPECT_FALSE(book.destroyChild(grandchild));
    EXPECT_FALSE(book.destroyChild(&book));
    EXPECT_EQ(book.childCount(), 4);

    // The remaining children close up: second moves from index 1 to 0 and Information from 3 to 2.
    EXPECT_TRUE(book.destroyChild(book.childAt(0)));
    ASSERT_EQ(book.childCount(), 3);
    EXPECT_EQ(book.childAt(0), second);
    EXPECT_EQ(book.childAt(2)->name, "Information");
}

// Children destroyed from the end, the middle or the front: the others stay,
// in order.
TEST(Editing, DestroyChildKeepsTheOthersInOrder) {
    struct Case {
        std::vector<int> destroyed; // indices into the five children, in turn
        const char* left;
    };
    const Case cases[] = {
        {{4, 3}, "c0 c1 c2 "},
        {{2}, "c0 c1 c3 c4 "},
        {{0, 1}, "c2 c3 c4 "},
        {{4, 0, 2, 1, 3}, ""},
    };
    for (const Case& c : cases) {
        XmlNode parent;
        std::vector<XmlNode*> made;
        for (int i = 0; i < 5; ++i)
            made.push_back(parent.adoptChild(newElement(("c" + std::to_string(i)).c_str())));
        // The indices refer to made, which keeps the first order whatever has been removed since.
        // In the row {0, 1}, c0 goes first, and made[1] is still c1 although c1 is at the front by
        // then, which leaves c2, c3 and c4.
        for (int index : c.destroyed)
            EXPECT_TRUE(parent.destroyChild(made[static_cast<std::size_t>(index)]));
        std::string left;
        for (const XmlNode* child : parent.children)
            left += child->name + " ";
        EXPECT_EQ(left, c.left);
    }
}

TEST(Editing, Attributes) {
    XmlNode node;
    node.name = "n";
    // makeAttribute only creates the record: it is neither listed in the node nor given a parent
    // until adoptAttribute takes it.
    XmlAttribute* made = node.makeAttribute("a", "1");
    EXPECT_TRUE(node.attributes.empty());
    EXPECT_EQ(made->parent, nullptr);
    EXPECT_EQ(node.adoptAttribute(made), made);
    EXPECT_EQ(made->parent, &node);
    // A second attribute of the same name is added beside the first and does not replace it.
    // Lookup by name then returns the earlier one.
    node.appendNewAttribute("a", "2");
    ASSERT_EQ(node.attributes.size(), 2u);
    EXPECT_EQ(node.attributes[1]->value, "2");
    EXPECT_EQ(node.attributes[1]->parent, &node);
    EXPECT_EQ(node.attributeNamed("a"), made);
}

// ---------------------------------------------------------------------------
// Refusals: a call that would break the tree changes nothing

const char* const small = "<a k='1'><b m='2'><c/></b><d/></a>";
// Has one attribute and one child, so that the refusals can offer parts which another tree already
// owns.
const char* const other = "<x y='3'><z/></x>";

// Two trees loaded into plain nodes, for calls that must be refused.
struct TwoTrees {
    TwoTrees() {
        a.parseElement(small, defaultParseOptions);
        x.parseElement(other, defaultParseOptions);
    }
    XmlNode a;
    XmlNode x;
    // Both accessors walk from a on each call and do no range check, so they fit only while a
    // still has its first shape. After a call has replaced the children of a, they would reach
    // other nodes or go past the end.
    XmlNode* b() { return a.children[0]; }
    XmlNode* c() { return a.children[0]->children[0]; }
};

struct Refusal {
    const char* name;
    // Makes the call; returns whether it answered as a refusal does (null or
    // false).
    std::function<bool(TwoTrees&)> call;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the type. Failure messages then show the row's name, where the default would be a dump of bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

// The adopt rows cover null, documents, nodes that already have a parent, and loops. The loops
// need more than a look at the parent: a has none, but it stands above c by way of b, so adopting
// it into c would make the tree contain itself. The destroy rows pass pointers that are not direct
// children.
const Refusal refusals[] = {
    {"AdoptNull", [](TwoTrees& t) { return !t.a.adoptChild(nullptr); }},
    {"AdoptHeapDocument",
     [](TwoTrees& t) {
         // The unique_ptr keeps ownership, since a refusal leaves the node with the caller. Had
         // the tree taken it as well, it would be deleted twice.
         auto document = std::make_unique<XmlDocument>();
         return !t.c()->adoptChild(document.get());
     }},
    {"AdoptLocalDocument",
     [](TwoTrees& t) {
         // This one lives on the stack. A tree that accepted it would later delete an object that
         // new did not make.
         XmlDocument document;
         return !t.a.adoptChild(&document);
     }},
    {"AdoptChildOfAnotherTree", [](TwoTrees& t) { return !t.a.adoptChild(t.x.children[0]); }},
    {"AdoptOwnChild", [](TwoTrees& t) { return !t.a.adoptChild(t.b()); }},
    {"AdoptGrandchild", [](TwoTrees& t) { return !t.a.adoptChild(t.c()); }},
    {"AdoptItself", [](TwoTrees& t) { return !t.a.adoptChild(&t.a); }},
    {"AdoptItsTopIntoAGrandchild", [](TwoTrees& t) { return !t.c()->adoptChild(&t.a); }},
    {"AdoptItsTopIntoAChild", [](TwoTrees& t) { return !t.b()->adoptChild(&t.a); }},
    {"AdoptParentIntoChild", [](TwoTrees& t) { return !t.c()->adoptChild(t.b()); }},
    {"AdoptAttributeNull", [](TwoTrees& t) { return !t.a.adoptAttribute(nullptr); }},
    {"AdoptOwnAttribute", [](TwoTrees& t) { return !t.a.adoptAttribute(t.a.attributes[0]); }},
    {"AdoptAttributeOfAnotherTree",
     [](TwoTrees& t) { return !t.c()->adoptAttribute(t.x.attributes[0]); }},
    {"DestroyNull", [](TwoTrees& t) { return !t.a.destroyChild(nullptr); }},
    {"DestroyGrandchild", [](TwoTrees& t) { return !t.a.destroyChild(t.c()); }},
    {"DestroyItself", [](TwoTrees& t) { return !t.a.destroyChild(&t.a); }},
    {"DestroyChildOfAnotherTree", [](TwoTrees& t) { return !t.a.destroyChild(t.x.children[0]); }},
    {"CopyFieldsFromNull",
     [](TwoTrees& t) {
         // The call's result is not used, so the lambda answers true by itself. What decides such
         // a row is the comparison of the trees in ChangesNothing.
         t.b()->copyFieldsFrom(nullptr);
         return true;
     }},
    {"CopyTreeFromNull",
     [](TwoTrees& t) {
         t.b()->copyTreeFrom(nullptr);
         return true;
     }},
    {"AppendTreeCopyOfNull", [](TwoTrees& t) { return !t.b()->appendTreeCopy(nullptr); }},
    {"CopyFieldsFromItself",
     [](TwoTrees& t) {
         t.b()->copyFieldsFrom(t.b());
         return true;
     }},
    {"CopyTreeFromItself",
     [](TwoTrees& t) {
         t.b()->copyTreeFrom(t.b());
         return true;
     }},
};

// Counts the pool's live records around a test: a record that a refusal or
// a copy lost would stay counted.
class NothingLost {
public:
    NothingLost() : before_(pool::usageOfThisThread().liveRecords) {}
    // Runs as the test's scope ends. Locals are destroyed in reverse order, so an object declared
    // before the trees checks after they have given their records back. Declared after them, it
    // would check while they are still alive and report a rightly added copy as a loss.
    ~NothingLost() { EXPECT_EQ(pool::usageOfThisThread().liveRecords, before_); }

private:
    std::size_t before_;
};

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, ChangesNothing) {
    NothingLost check;
    TwoTrees trees;
    // Takes in both trees, because a wrongly accepted adoption could change the tree that the node
    // came from as well as the one that was called.
    const std::string before = oneLine(trees.a) + oneLine(trees.x);
    EXPECT_TRUE(GetParam().call(trees));
    EXPECT_EQ(oneLine(trees.a) + oneLine(trees.x), before);
    // Links do not appear in the text, so they are checked apart from it. Null stands for the
    // document here, as both trees are loaded into plain nodes.
    expectLinks(trees.a, nullptr);
    expectLinks(trees.x, nullptr);
    EXPECT_EQ(trees.a.parent, nullptr);
}

// The row's name becomes part of the test's name, so names must be unique within the table and
// made only of characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Editing, Refused, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

TEST(Editing, AdoptsATopNodeWithABranch) {
    NothingLost check;
    TwoTrees trees;
    auto branch = std::make_unique<XmlNode>();
    // The x of TwoTrees is a member and was not made by new, so a heap copy is adopted in its
    // place. The copy has no parent, which is what makes it acceptable.
    branch->copyTreeFrom(&trees.x);
    XmlNode* adopted = trees.c()->adoptChild(branch.get());
    // The tree owns the branch once adoptChild has accepted it, so the unique_ptr has to let go,
    // or the node would be deleted twice.
    ASSERT_EQ(adopted, branch.release());
    EXPECT_EQ(oneLine(trees.a), "<a k=\"1\" ><b m=\"2\" ><c><x y=\"3\" ><z/></x></c></b><d/></a>");
    expectLinks(trees.a, nullptr);
}

// ---------------------------------------------------------------------------
// Copies from the node itself, from inside its branch and from above it

struct SelfCopy {
    const char* name;
    std::function<void(TwoTrees&)> call;
    const char* after; // the one-line text of the tree a afterwards
};

void PrintTo(const SelfCopy& copy, std::ostream* out) {
    *out << copy.name;
}

// Each expected text holds the source as it stood before the call. In TreeFromChild the source b
// is among the children that a is about to lose, yet a must end up as b with its c. In
// TreeFromParent, b becomes a copy of a that contains the former b once, without running on into
// its own copy.
const SelfCopy selfCopies[] = {
    {"FieldsFromItself", [](TwoTrees& t) { t.a.copyFieldsFrom(&t.a); },
     "<a k=\"1\" ><b m=\"2\" ><c/></b><d/></a>"},
    {"TreeFromItself", [](TwoTrees& t) { t.a.copyTreeFrom(&t.a); },
     "<a k=\"1\" ><b m=\"2\" ><c/></b><d/></a>"},
    {"FieldsFromChild", [](TwoTrees& t) { t.a.copyFieldsFrom(t.b()); }, "<b m=\"2\" />"},
    {"FieldsFromGrandchild", [](TwoTrees& t) { t.a.copyFieldsFrom(t.c()); }, "<c/>"},
    {"TreeFromChild", [](TwoTrees& t) { t.a.copyTreeFrom(t.b()); }, "<b m=\"2\" ><c/></b>"},
    {"TreeFromGrandchild", [](TwoTrees& t) { t.a.copyTreeFrom(t.c()); }, "<c/>"},
    {"FieldsFromParent", [](TwoTrees& t) { t.b()->copyFieldsFrom(&t.a); },
     "<a k=\"1\" ><a k=\"1\" /><d/></a>"},
    {"TreeFromParent", [](TwoTrees& t) { t.b()->copyTreeFrom(&t.a); },
     "<a k=\"1\" ><a k=\"1\" ><b m=\"2\" ><c/></b><d/></a><d/></a>"},
    {"TreeFromGrandparent", [](TwoTrees& t) { t.c()->copyTreeFrom(&t.a); },
     "<a k=\"1\" ><b m=\"2\" ><a k=\"1\" ><b m=\"2\" ><c/></b><d/></a></b><d/></a>"},
    {"AppendItself", [](TwoTrees& t) { t.a.appendTreeCopy(&t.a); },
     "<a k=\"1\" ><b m=\"2\" ><c/></b><d/><a k=\"1\" ><b m=\"2\" ><c/></b><d/></a></a>"},
    {"AppendParent", [](TwoTrees& t) { t.b()->appendTreeCopy(&t.a); },
     "<a k=\"1\" ><b m=\"2\" ><c/><a k=\"1\" ><b m=\"2\" ><c/></b><d/></a></b><d/></a>"},
    {"AppendGrandchild", [](TwoTrees& t) { t.a.appendTreeCopy(t.c()); },
     "<a k=\"1\" ><b m=\"2\" ><c/></b><d/><c/></a>"},
};

class CopiedWithinItsTree : public ::testing::TestWithParam<SelfCopy> {};

TEST_P(CopiedWithinItsTree, GivesTheSourceAsItWas) {
    NothingLost check;
    TwoTrees trees;
    // Confirms the starting tree, so that a mismatch after the call can be put down to the copy
    // and not to the load.
    EXPECT_EQ(oneLine(trees.a), "<a k=\"1\" ><b m=\"2\" ><c/></b><d/></a>");
    GetParam().call(trees);
    EXPECT_EQ(oneLine(trees.a), GetParam().after);
    // In some rows a takes its content from a node whose parent is a itself. The source's parent
    // must not come along with the rest.
    EXPECT_EQ(trees.a.parent, nullptr);
    expectLinks(trees.a, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Copies, CopiedWithinItsTree, ::testing::ValuesIn(selfCopies),
                         [](const ::testing::TestParamInfo<SelfCopy>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Copies between trees

TEST_F(AddressBook, CopyFieldsTakesNoChildrenAndKeepsTheLinks) {
    XmlDocument document;
    XmlNode* holder = document.adoptChild(newElement("holder"));
    XmlNode* target = holder->adoptChild(newElement("target"));
    // This child and the attribute after it must both be gone from the result: copying fields
    // replaces the content and does not merge it.
    target->adoptChild(newElement("old"));
    target->appendNewAttribute("old", "x");
    target->copyFieldsFrom(&book);
    EXPECT_EQ(oneLine(*target), "<AddressBook description=\"book of zed\" />");
    EXPECT_EQ(target->parent, holder);
    EXPECT_EQ(target->document, &document);
    // The attributes are new records whose parent is the target, not the source's records listed
    // twice.
    EXPECT_NE(target->attributes[0], book.attributes[0]);
    EXPECT_EQ(target->attributes[0]->parent, target);
}

TEST_F(AddressBook, CopyTreeSharesNothingAndOutlivesTheSource) {
    XmlDocument document;
    XmlNode* target = document.adoptChild(newElement("target"));
    // Held on the heap so that it can be destroyed in the middle of the test, while the copy lives
    // on.
    auto source = std::make_unique<XmlNode>();
    source->copyTreeFrom(&book);
    const std::string text = oneLine(book);

    target->copyTreeFrom(source.get());
    EXPECT_EQ(oneLine(*target), text);
    std::set<const void*> sourceParts, copyParts;
    collect(*source, sourceParts);
    collect(*target, copyParts);
    for (const void* part : copyParts)
        EXPECT_EQ(sourceParts.count(part), 0u);
    EXPECT_EQ(target->parent, &document);
    EXPECT_EQ(target->document, &document);
    expectLinks(*target, &document);

    // The address sets above cover only nodes and attributes. Reading the copy once its source is
    // gone also covers the names and values inside them.
    source.reset();
    EXPECT_EQ(oneLine(*target), text);
}

// A copy taken out of a document belongs to no document, so loading into it
// after the document is gone touches nothing of that document.
TEST(Copies, ACopyOutlivesTheDocumentItCameFrom) {
    // Declared outside the inner scope so that it outlives the document it is filled from.
    XmlNode copy;
    {
        XmlDocument document;
        document.parseDocument("<?p?><top><a/></top>");
        copy.copyTreeFrom(document.topElement());
    }
    EXPECT_EQ(copy.parent, nullptr);
    EXPECT_EQ(copy.document, nullptr);
    expectLinks(copy, nullptr);
    ParseOptions options;
    const char* pi = "<?q?>";
    // The instruction is five characters long, and the loader returns the position just after what
    // it read. The text of the copy is then expected to show no trace of it.
    EXPECT_EQ(copy.parseProcessingInstruction(pi, options), pi + 5);
    EXPECT_EQ(oneLine(copy), "<top><a/></top>");
}

TEST_F(AddressBook, AppendTreeCopyBelongsToTheHoldersDocument) {
    XmlDocument sourceDocument;
    XmlNode* source = sourceDocument.adoptChild(newElement("source"));
    // Gives the source a whole branch under its own document. The appended copy must name the
    // holder's document at every level, not this one.
    source->copyTreeFrom(&book);
    XmlDocument document;
    XmlNode* holder = document.adoptChild(newElement("holder"));
    XmlNode* copy = holder->appendTreeCopy(source);
    ASSERT_EQ(holder->childCount(), 1);
    EXPECT_EQ(holder->childAt(0), copy);
    EXPECT_EQ(copy->parent, holder);
    EXPECT_EQ(copy->document, &document);
    EXPECT_EQ(oneLine(*copy), oneLine(book));
    expectLinks(*copy, &document);
}

// A document filled with a copy stays a document, whatever the source: its
// children are the source's children, and a later load reads a whole
// document into it again.
struct DocumentFill {
    const char* name;
    std::function<void(XmlDocument&)> fill;
    const char* shape; // the document's shape after the fill
};

void PrintTo(const DocumentFill& fill, std::ostream* out) {
    *out << fill.name;
}

// In the shapes, braces enclose the children and commas part them, and a document without children
// gives an empty text. Fills replace what was there: the document starts with an instruction and
// a, so TreeFromItsTopElement leaves just the child of a, written {b}. The sources local to a
// lambda are gone before the checks run, so the document cannot lean on them.
const DocumentFill documentFills[] = {
    {"TreeFromAnElement",
     [](XmlDocument& d) {
         XmlNode element;
         element.parseElement("<x k='1'><y/><!--c--></x>", defaultParseOptions);
         d.copyTreeFrom(&element);
     },
     "{y,<!--c-->}"},
    {"FieldsFromAnElement",
     [](XmlDocument& d) {
         XmlNode element;
         element.parseElement("<x k='1'><y/></x>", defaultParseOptions);
         d.copyFieldsFrom(&element);
     },
     ""},
    {"TreeFromItsTopElement", [](XmlDocument& d) { d.copyTreeFrom(d.topElement()); }, "{b}"},
    {"FieldsFromItsTopElement", [](XmlDocument& d) { d.copyFieldsFrom(d.topElement()); }, ""},
    {"TreeFromAnotherDocument",
     [](XmlDocument& d) {
         XmlDocument other;
         other.parseDocument("<?q?><t/>");
         d.copyTreeFrom(&other);
     },
     "{<?q?>,t}"},
};

class DocumentFilled : public ::testing::TestWithParam<DocumentFill> {};

TEST_P(DocumentFilled, StaysADocument) {
    NothingLost check;
    XmlDocument document;
    // Gives each fill something to replace, and gives the rows that copy from the top element
    // their source.
    document.parseDocument("<?p?><a><b/></a>");
    GetParam().fill(document);
    EXPECT_EQ(document.kind, NodeKind::Document);
    EXPECT_EQ(document.document, &document);
    EXPECT_EQ(shape(document), GetParam().shape);
    expectLinks(document, &document);

    ParseOptions options;
    const char* text = "<?r?><z/>";
    EXPECT_EQ(document.parseDocument(text, &options), text + std::strlen(text));
    EXPECT_FALSE(options.errorOccurred);
    ASSERT_NE(document.topElement(), nullptr);
    // Looks at the last child, so the check holds whether the second load adds to the filled
    // children or replaces them.
    EXPECT_EQ(document.children.back()->name, "z");
    EXPECT_EQ(document.children.back()->kind, NodeKind::Element);
    expectLinks(document, &document);
}

INSTANTIATE_TEST_SUITE_P(Copies, DocumentFilled, ::testing::ValuesIn(documentFills),
                         [](const ::testing::TestParamInfo<DocumentFill>& info) {
                             return std::string(info.param.name);
                         });

// A copy of a whole document is a node of kind Document, written as the
// document's children are, wherever it is placed.
TEST(Copies, ACopyOfADocumentIsWrittenAsItsChildren) {
    NothingLost check;
    XmlDocument document;
    document.parseDocument("<?p?><a k='1'><b/></a><!--c-->");
    XmlNode top;
    top.copyTreeFrom(&document);
    // A plain node takes over the source's kind, unlike an XmlDocument, which keeps its own kind
    // when it is filled from an element.
    EXPECT_EQ(top.kind, NodeKind::Document);
    EXPECT_EQ(oneLine(top), oneLine(document));
    expectLinks(top, nullptr);

    XmlNode holder;
    holder.name = "h";
    XmlNode* copy = holder.appendTreeCopy(&document);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, NodeKind::Document);
    // The copy adds no tag of its own, so the document's children appear directly between the tags
    // of h.
    EXPECT_EQ(oneLine(holder), "<h>" + oneLine(document) + "</h>");
    expectLinks(holder, nullptr);
    EXPECT_EQ(holder.adoptChild(&top), nullptr) << "a copy of a document is no child either";
}

// ---------------------------------------------------------------------------
// Null texts and loaders away from their marker

TEST(Editing, NullTextsCountAsEmpty) {
    XmlNode node;
    XmlAttribute* made = node.makeAttribute(nullptr, nullptr);
    EXPECT_EQ(made->name, "");
    EXPECT_EQ(made->value, "");
    node.adoptAttribute(made);
    node.appendNewAttribute(nullptr, "v");
    node.adoptChild(new XmlNode);
    // adoptChild returns the adopted node, so it can still be named afterwards. It sits one level
    // below the nameless child.
    node.children[0]->adoptChild(new XmlNode)->name = "deep";
    // Both attributes have an empty name, and the first one is returned.
    EXPECT_EQ(node.attributeNamed(nullptr), made);
    EXPECT_EQ(node.childNamed(nullptr), node.children[0]);
    EXPECT_EQ(node.childrenNamed(nullptr).size(), 1u);
    EXPECT_EQ(node.descendantNamed(nullptr), node.children[0]);
    // The nameless child is found, but it has no attributes. The last lookup fails earlier: deep
    // is a grandchild, and only direct children are asked.
    EXPECT_EQ(node.childAttribute(nullptr, nullptr), nullptr);
    EXPECT_EQ(node.childAttributeValue(nullptr, nullptr), nullptr);
    EXPECT_EQ(node.childAttributeValue("deep", nullptr), nullptr);
}

struct Loader {
    const char* name;
    // A pointer to member lets one test body run all three loaders.
    const char* (XmlNode::*load)(const char*, ParseOptions&);
};

class LoaderAwayFromItsMarker : public ::testing::TestWithParam<Loader> {};

TEST_P(LoaderAwayFromItsMarker, ReadsNothing) {
    XmlDocument document;
    XmlNode* top = document.adoptChild(newElement("top"));
    XmlNode* inner = top->adoptChild(newElement("inner"));
    // None of these begins with a complete opening marker of any of the three loaders: some are
    // cut short, and the last has a blank in front, which the loaders must not skip.
    for (const char* text : {"", "<a/>", "<", "<!", "<!-", "<![CDATA", "?>", " <?p?>"}) {
        ParseOptions options;
        // Compares addresses, not characters: getting the same pointer back means that nothing was
        // consumed.
        EXPECT_EQ((inner->*GetParam().load)(text, options), text) << text;
        EXPECT_FALSE(options.errorOccurred);
    }
    ParseOptions options;
    EXPECT_EQ((inner->*GetParam().load)(nullptr, options), nullptr);
    EXPECT_EQ(oneLine(document), "<top><inner/></top>");
}

INSTANTIATE_TEST_SUITE_P(
    Loading, LoaderAwayFromItsMarker,
    ::testing::Values(Loader{"Instruction", &XmlNode::parseProcessingInstruction},
                      Loader{"Comment", &XmlNode::parseComment},
                      Loader{"CData", &XmlNode::parseCData}),
    [](const ::testing::TestParamInfo<Loader>& info) { return std::string(info.param.name); });

TEST(Loading, ANodeOfAnotherKindBecomesTheElementItReads) {
    ParseOptions html;
    html.html = true;
    for (const NodeKind kind : {NodeKind::Comment, NodeKind::CData, NodeKind::Text,
                                NodeKind::ProcessingInstruction, NodeKind::DocumentType}) {
        // Loops over copies, so whatever a load writes into its options does not reach the next
        // run. Five kinds under two sets of options make ten loads.
        for (ParseOptions options : {ParseOptions(), html}) {
            XmlNode node;
            node.kind = kind;
            node.value = "old";
            ASSERT_NE(node.parseElement("<a x='1'><b/></a>", options), nullptr);
            EXPECT_EQ(node.kind, NodeKind::Element);
            EXPECT_EQ(oneLine(node), "<a x=\"1\" ><b/></a>");
        }
    }
}

TEST(Loading, ParseElementOnADocumentMakesElements) {
    XmlDocument document;
    ASSERT_NE(document.parseElement("<a><b/><c>t</c></a>", document.parseOptions), nullptr);
    ASSERT_EQ(document.childCount(), 2);
    for (const XmlNode* child : document.children)
        EXPECT_EQ(child->kind, NodeKind::Element);
    // The document takes the element's name, but its children are b and c directly, with no a node
    // between. As a document is written without a tag of its own, a is missing from the text.
    EXPECT_EQ(document.name, "a");
    EXPECT_EQ(oneLine(document), "<b/><c>t</c>");
}

} // namespace
} // namespace tovelin
