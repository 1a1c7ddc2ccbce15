// The twelve scenarios. Each makes its trees and option records as locals of
// the run, so a run keeps nothing and every run shows the same texts.
#include "scenarios.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovelin {

const char* const sampleAddressBook =
    R"(<AddressBook description="book of zed">)"
    R"(<Person type='me'><Name>Rask,Dova Len</Name><Nick>zed</Nick></Person>)"
    R"(<Person type='friend'><Name>Tamm,Oli Veer</Name><Nick>otv</Nick></Person>)"
    R"(<Person type=friend><Name>Pell,Ari Sund</Name><Nick>kestrel</Nick></Person>)"
    R"(<Information count='3'/></AddressBook>)";

const char* const sampleNoCloseTag =
    R"(<XML><NoCloseTag type='me'><Name>Rask,Dova Len</Name><Nick>zed</Nick></XML>)";

const char* const sampleEscapedAttribute = R"(<XML><TAG attr='<\'asdf\">'>asdf</TAG></XML>)";

const char* const sampleSpacedValues =
    R"(<XML><TAG attr='   qwer      '>        asdf       </TAG></XML>)";

const char* const sampleBareAmpersand = R"(<XML><TAG attr='&asdf>'></TAG></XML>)";

const char* const sampleBackslashPath = R"(<XML><TAG attr='c:\\myaa'>asdf</TAG></XML>)";

const char* const sampleSections = "<?xml version='1.0'?><!-- comment --><![CDATA[some data]]>"
                                   "<a>\t<![CDATA[some data]]>\tvalue\t<![CDATA[some data2]]></a>"
                                   "<!-- comment2-->";

const char* const sampleNested = "<A>  <B>\t <C/>\t <D/>  </B></A>";

// The address holds nothing that output would encode or the parser would
// unescape, so it is written back exactly as it stands here.
const char* const sampleHtml =
    "<html>  <body width='100'>     Some times I got say...\t <font name='system' size='1'/>\t "
    "<a href='"
    "http://www.example.com/"
    "' target=_blank>\t <HR>\t Thanks  </body></html>";

const Entity customEntityRecords[2] = {
    {'<', "&lt;", 4},
    {'&', "&amp;", 5},
};

namespace {

// Shown in place of an attribute value that is missing, which the built-in
// texts never lead to.
const char* const missingValueText = "(no value)";

void showNode(MessageSink& sink, const XmlNode& node, PrintOptions& options) {
    const std::string text = node.toText(options);
    sink.show(text.c_str());
}

void showValue(MessageSink& sink, const char* value) {
    sink.show(value != nullptr ? value : missingValueText);
}

} // namespace

// Simple load and write.
void runTest1(MessageSink& sink) {
    XmlNode node;
    if (node.parseElement(sampleAddressBook, defaultParseOptions) == nullptr) {
        sink.show("error");
        return;
    }
    showNode(sink, node, defaultPrintOptions);
}

// The children by index, as a list and by name, then one child's attribute.
void runTest2(MessageSink& sink) {
    XmlNode node;
    if (node.parseElement(sampleAddressBook, defaultParseOptions) == nullptr) {
        sink.show("error");
        return;
    }
    for (std::int32_t i = 0; i < node.childCount(); ++i) {
        showNode(sink, *node.childAt(i), defaultPrintOptions);
    }
    for (const XmlNode* child : node.childList()) {
        showNode(sink, *child, defaultPrintOptions);
    }
    for (const XmlNode* person : node.childrenNamed("Person")) {
        showNode(sink, *person, defaultPrintOptions);
    }
    showValue(sink, node.childAttributeValue("Information", "count"));
}

// Removing the first child.
void runTest3(MessageSink& sink) {
    XmlNode node;
    node.parseElement(sampleAddressBook, defaultParseOptions);
    if (XmlNode* first = node.childAt(0)) {
        node.destroyChild(first);
    }
    showNode(sink, node, defaultPrintOptions);
}

// A failed load: its error report, then the part of the tree it built.
void runTest4(MessageSink& sink) {
    ParseOptions options;
    XmlNode node;
    if (node.parseElement(sampleNoCloseTag, options) == nullptr) {
        sink.show("error");
    }
    if (options.errorOccurred) {
        sink.show(options.errorMessage.c_str());
        showNode(sink, node, defaultPrintOptions);
    }
}

// Escapes removed on reading, entities encoded on writing.
void runTest5(MessageSink& sink) {
    ParseOptions options;
    XmlNode node;
    node.parseElement(sampleEscapedAttribute, options);
    showNode(sink, node, defaultPrintOptions);
}

// Padded values as they are, trimmed, and written on one line.
void runTest6(MessageSink& sink) {
    XmlNode node;
    node.parseElement(sampleSpacedValues, defaultParseOptions);
    showNode(sink, node, defaultPrintOptions);

    ParseOptions trimming;
    trimming.trimValue = true;
    node.parseElement(sampleSpacedValues, trimming);
    showNode(sink, node, defaultPrintOptions);

    PrintOptions oneLine;
    oneLine.newline = false;
    oneLine.encodeEntities = true;
    oneLine.quoteChar = '"';
    oneLine.entities = &defaultEntityTable;
    oneLine.tabBase = 0;
    showNode(sink, node, oneLine);
}

// A table of its own, for reading and then for writing.
void runTest7(MessageSink& sink) {
    // Declared in this order so that the node goes first, then the options,
    // then the table they point to.
    const EntityTable table(customEntityRecords, 2);
    ParseOptions options;
    options.entities = &table;
    XmlNode node;
    node.parseElement(sampleBareAmpersand, options);
    showNode(sink, node, defaultPrintOptions);

    PrintOptions ownTable;
    ownTable.newline = true;
    ownTable.encodeEntities = true;
    ownTable.quoteChar = '"';
    ownTable.entities = &table;
    ownTable.tabBase = 0;
    showNode(sink, node, ownTable);
}

// An escaped backslash in a value.
void runTest8(MessageSink& sink) {
    ParseOptions options;
    XmlNode node;
    node.parseElement(sampleBackslashPath, options);
    showNode(sink, node, defaultPrintOptions);
    showValue(sink, node.childAttributeValue("TAG", "attr"));
}

// The three kinds of copy.
void runTest9(MessageSink& sink) {
    // Destroyed in the order d, c, b, a.
    XmlNode a;
    a.parseElement(sampleAddressBook, defaultParseOptions);
    showNode(sink, a, defaultPrintOptions);

    XmlNode b;
    b.copyFieldsFrom(&a);
    showNode(sink, b, defaultPrintOptions);

    XmlNode c;
    c.copyTreeFrom(&a);
    showNode(sink, c, defaultPrintOptions);

    XmlNode d;
    d.appendTreeCopy(&a);
    showNode(sink, d, defaultPrintOptions);
}

// Sections ahead of an element loaded into a plain node are dropped.
void runTest10(MessageSink& sink) {
    XmlNode node;
    node.parseElement(sampleSections, defaultParseOptions);
    showNode(sink, node, defaultPrintOptions);
}

// HTML read as a forced document, then as a plain element, which fails.
void runTest11(MessageSink& sink) {
    // Destroyed in the order node, options, document.
    XmlDocument document;
    ParseOptions forcing;
    forcing.forceParse = true;
    if (document.parseDocument(sampleHtml, &forcing) != nullptr) {
        showNode(sink, document, defaultPrintOptions);
    }

    XmlNode node;
    if (node.parseElement(sampleHtml, defaultParseOptions) != nullptr) {
        showNode(sink, node, defaultPrintOptions);
    }
}

// A search below the top node.
void runTest12(MessageSink& sink) {
    XmlNode node;
    if (node.parseElement(sampleNested, defaultParseOptions) == nullptr) {
        return;
    }
    showNode(sink, node, defaultPrintOptions);
    if (const XmlNode* found = node.descendantNamed("D")) {
        showNode(sink, *found, defaultPrintOptions);
    }
}

const TestScenario testScenarios[12] = {
    {1, 1000, "Test. 1: Simple Plane XML Parse", runTest1},
    {2, 1001, "Test. 2: Get Child Elements, Attributes", runTest2},
    {3, 1002, "Test. 3: DOM Modify", runTest3},
    {4, 1003, "Test. 4: Error Handling", runTest4},
    {5, 1004, "Test. 5: Entity and Escape Char Test", runTest5},
    {6, 1005, "Test. 6: Configurate Parse and Display", runTest6},
    {7, 1006, "Test. 6: Using Custom Entity Table", runTest7},
    {8, 1007, "Test. 8 escape", runTest8},
    {9, 1008, "Test. 9 : Branch Copy", runTest9},
    {10, 1009, "Test 10 : parsing with PI/CDATA/Comment", runTest10},
    {11, 1010, "Test 11 : parsing html (un-welformed xml)", runTest11},
    {12, 1011, "Test 12 'Find' search all childs nodes", runTest12},
};

} // namespace tovelin
