// Loads a text every way the library offers and checks what every input must
// give: a tree that is consistent, prints the same after a copy, is searched
// in document order, survives editing and, read as standard XML, reads back
// from its standard output; or a null result with at most a recorded error.
// Memory errors and reads past the terminator are left to the sanitizers.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <tovelin/tovelin.h>

#include "check.h"
#include "fuzz_cases.h"
#include "parse_header.h"

namespace tovelin::fuzz {

namespace {

// Every node of the branch below root, depth first in document order.
std::vector<const XmlNode*> branchBelow(const XmlNode& root) {
    std::vector<const XmlNode*> nodes;
    struct Level {
        const XmlNode* node;
        std::size_t next;
    };
    std::vector<Level> path{{&root, 0}};
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.node->children.size()) {
            path.pop_back();
            continue;
        }
        const XmlNode* child = level.node->children[level.next++];
        nodes.push_back(child);
        path.push_back({child, 0});
    }
    return nodes;
}

// Every link of the branch is as the operations that place nodes set it; a
// loaded branch holds no document and no unnamed element below its top.
void checkLinks(const XmlNode& root, const XmlDocument* document, bool loaded = true) {
    std::vector<const XmlNode*> nodes = branchBelow(root);
    nodes.push_back(&root);
    for (const XmlNode* node : nodes) {
        require(node->document == document, "a node of the tree names another document");
        for (const XmlNode* child : node->children) {
            require(child != nullptr, "a null child");
            require(child->parent == node, "a child whose parent is not its holder");
            if (!loaded)
                continue;
            require(child->kind != NodeKind::Document, "a document held as a child");
            require(child->kind != NodeKind::Element || !child->name.empty(),
                    "an unnamed element kept as a child");
        }
        for (const XmlAttribute* attribute : node->attributes) {
            require(attribute != nullptr, "a null attribute");
            require(attribute->parent == node, "an attribute whose parent is not its holder");
        }
    }
}

// The text of node; an output too large for memory fails with
// std::bad_alloc, and then two trees of the same shape print the same mark.
std::string print(const XmlNode& node, PrintOptions& options, bool newline) {
    PrintOptions used = options;
    used.newline = newline;
    std::string text;
    try {
        text = node.toText(used);
    } catch (const std::bad_alloc&) {
        text = "(too large)";
    }
    require(used.tabBase == options.tabBase, "toText did not restore tabBase");
    for (const XmlAttribute* attribute : node.attributes)
        attribute->toText(used);
    return text;
}

void checkLoadResult(const Text& text, const char* result, const ParseOptions& options,
                     bool errorBefore) {
    require(result == nullptr || text.holds(result), "a load returned a position outside the text");
    if (errorBefore) {
        require(options.errorMessage == "earlier", "a later error replaced the first");
        return;
    }
    if (!options.errorOccurred) {
        require(options.errorCode == ParseError::NoError, "an error code without an error");
        return;
    }
    // Only the pseudo-attributes of a processing instruction record an error
    // without failing the load.
    require(result == nullptr || options.errorCode == ParseError::AttributeError,
            "a load that recorded an error returned a position");
    require(text.holds(options.errorPosition), "an error position outside the text");
    require(options.errorCode != ParseError::NoError, "an error recorded without a code");
    require(!options.errorMessage.empty(), "an error recorded without a message");
}

// descendantNamed finds the first node in document order with each name in
// the branch, and nothing for a name that is not there.
void checkSearch(const XmlNode& root, std::size_t textSize) {
    std::vector<const XmlNode*> nodes = branchBelow(root);
    std::vector<std::string> tried;
    for (const XmlNode* node : nodes) {
        if (tried.size() == 4)
            break;
        bool seen = false;
        for (const std::string& name : tried)
            seen = seen || name == node->name;
        if (seen)
            continue;
        tried.push_back(node->name);
        require(root.descendantNamed(node->name.c_str()) == node,
                "descendantNamed missed the first node of that name");
    }
    // No name in the branch is longer than the text it was loaded from.
    const std::string missing(textSize + 1, 'm');
    require(root.descendantNamed(missing.c_str()) == nullptr,
            "descendantNamed found a missing name");
    if (!nodes.empty()) {
        require(root.childNamed(root.children[0]->name.c_str()) == root.children[0],
                "childNamed missed the first child");
        require(root.childAt(root.childCount() - 1) == root.children.back(),
                "childAt missed the last child");
        require(!root.childPosition(&root), "a node is its own child");
    }
    require(root.childAt(root.childCount()) == nullptr, "childAt past the end found a child");
}

// A copy prints as its source does and belongs to the document of the node
// it fills (none here), and appendTreeCopy of a node into itself adds the
// branch as it was.
void checkCopies(XmlNode& source, PrintOptions& options) {
    const std::string flat = print(source, options, false);
    const std::string laidOut = print(source, options, true);
    {
        XmlNode copy;
        copy.copyTreeFrom(&source);
        checkLinks(copy, nullptr);
        require(print(copy, options, false) == flat, "a copy prints differently on one line");
        require(print(copy, options, true) == laidOut, "a copy prints differently laid out");
    }
    XmlNode holder;
    holder.copyTreeFrom(&source);
    const std::size_t before = holder.children.size();
    XmlNode* last = holder.appendTreeCopy(&holder);
    require(holder.children.size() == before + 1 && holder.children.back() == last,
            "appendTreeCopy did not add one last child");
    require(last->parent == &holder, "the appended copy has another parent");
    checkLinks(holder, nullptr, false);
    XmlNode expected;
    expected.copyTreeFrom(&source);
    require(print(*last, options, false) == print(expected, options, false),
            "appendTreeCopy into itself copied more than the branch as it was");
}

// Destroys the children that the pattern picks and checks that the others
// stay, in order. Each destroyChild closes the gap in the list, so a third
// of many thousand children would take most of a run: wider lists keep
// theirs.
void checkDestroy(XmlNode& root, unsigned pattern, PrintOptions& options) {
    if (root.children.size() > 4096)
        return;
    if (!root.children.empty() && !root.children[0]->children.empty())
        require(!root.destroyChild(root.children[0]->children[0]),
                "destroyChild took a grandchild");
    require(!root.destroyChild(&root), "destroyChild took the node itself");
    std::vector<XmlNode*> kept;
    std::vector<XmlNode*> doomed;
    for (std::size_t i = 0; i < root.children.size(); ++i)
        ((i + pattern) % 3 == 0 ? doomed : kept).push_back(root.children[i]);
    for (XmlNode* child : doomed)
        require(root.destroyChild(child), "destroyChild refused a child");
    require(root.children == kept, "destroyChild disturbed the other children");
    print(root, options, true);
}

// A tree loaded from the one-line text of a tree prints that text again,
// where nothing in it is taken for an escape.
void checkReload(const XmlNode& node) {
    ParseOptions plain;
    plain.escapeChar = '\0';
    PrintOptions flat;
    flat.newline = false;
    std::string first;
    try {
        first = node.toText(flat);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (first.find('\\') != std::string::npos)
        return;
    XmlNode again;
    if (!again.parseElement(first.c_str(), plain) || plain.errorOccurred)
        return;
    require(again.toText(flat) == first, "reloading the printed text changed the tree");
}

// Keeps the one-line text of every child handed over.
class ChildTexts : public ChildHandler {
public:
    explicit ChildTexts(std::vector<std::string>& texts) : texts_(texts) {}
    void take(XmlNode& child) override {
        PrintOptions flat;
        flat.newline = false;
        texts_.push_back(child.toText(flat));
    }

private:
    std::vector<std::string>& texts_;
};

// Collects what a writer is handed.
class StringWriter : public XmlWriter {
public:
    std::string text;
    void write(const char* data, std::size_t size) override { text.append(data, size); }
};

bool holdsText(const XmlNode& node, const PrintOptions& options) {
    for (const XmlNode* child : node.children) {
        if (isTextChild(*child, options))
            return true;
    }
    return false;
}

// The document written with XmlStreamWriter, its top element's children one
// by one.
std::string streamedText(const XmlDocument& document, const XmlNode& top,
                         const PrintOptions& options) {
    StringWriter writer;
    XmlStreamWriter out(writer, options);
    out.openElement(document, false);
    for (const XmlNode* child : document.children) {
        if (child != &top) {
            out.writeNode(*child);
            continue;
        }
        out.openElement(top, holdsText(top, options));
        for (const XmlNode* each : top.children)
            out.writeNode(*each);
        out.closeElement();
    }
    out.closeElement();
    return writer.text;
}

// A document load that hands the top element's children over gives what a
// whole load gives, less those children, which it hands over in order; and
// the whole tree written a part at a time reads as its text (laid out only
// for short texts, whose indentation stays small).
void checkHandedOver(const Text& text, const Header& header) {
    XmlDocument whole;
    ParseOptions wholeOptions = header.parse;
    const char* wholeResult = whole.parseDocument(text.begin(), &wholeOptions);
    XmlDocument handed;
    ParseOptions options = header.parse;
    std::vector<std::string> texts;
    ChildTexts recorder(texts);
    const char* result = handed.parseDocument(text.begin(), &options, recorder);
    require(result == wholeResult && options.errorCode == wholeOptions.errorCode &&
                options.leftOut.empty() == wholeOptions.leftOut.empty(),
            "a load with a handler gave another result");
    const XmlNode* top = whole.topElement();
    require((top == nullptr) == (handed.topElement() == nullptr),
            "a load with a handler kept another top element");
    if (!top)
        return;
    require(handed.topElement()->children.empty(), "a load with a handler kept children");
    PrintOptions flat;
    flat.newline = false;
    std::vector<std::string> kept;
    for (const XmlNode* child : top->children)
        kept.push_back(child->toText(flat));
    require(texts == kept, "a load with a handler handed over other children");
    for (bool newline : {false, true}) {
        if (newline && text.size() > 2048)
            continue;
        PrintOptions used = header.print;
        used.newline = newline;
        require(streamedText(whole, *top, used) == whole.toText(used),
                "the text written a part at a time differs from the whole tree's");
    }
}

// The structure of a tree without its values: kinds, names, attribute names
// and where each branch ends.
std::string structureOf(const XmlNode& root) {
    std::string out;
    std::vector<const XmlNode*> nodes = branchBelow(root);
    nodes.insert(nodes.begin(), &root);
    for (const XmlNode* node : nodes) {
        out += std::to_string(static_cast<int>(node->kind)) + "<" + node->name + ">" +
               std::to_string(node->children.size());
        for (const XmlAttribute* attribute : node->attributes)
            out += " " + attribute->name;
        out += "\n";
    }
    return out;
}

bool holdsAnyOf(const std::string& value, const char* set) {
    return value.find_first_of(set) != std::string::npos;
}

// No value read with the white space of standard XML keeps a CR, nor an
// element's attribute value a TAB or LF.
void checkNormalizedValues(const XmlNode& top) {
    for (const XmlNode* node : branchBelow(top)) {
        require(!holdsAnyOf(node->value, "\r"), "a value kept a CR");
        const char* unwanted = node->kind == NodeKind::Element ? "\t\n\r" : "\r";
        for (const XmlAttribute* attribute : node->attributes)
            require(!holdsAnyOf(attribute->value, unwanted), "an attribute value kept white space");
    }
}

// The offset of position in the text beginning at base; -1 for null.
std::ptrdiff_t offsetIn(const char* base, const char* position) {
    return position ? position - base : -1;
}

// Whether some comment of text ends elsewhere when its "-->" is looked for
// after its "<!--" than when looked for from it ("<!-->", "<!--\>" with a backslash escape).
bool commentEndsDiffer(const char* text, char escape) {
    for (const char* p = std::strstr(text, "<!--"); p; p = std::strstr(p + 1, "<!--")) {
        if (findNoCase(p, "-->", 3, escape) != findNoCase(p + 4, "-->", 3, escape))
            return true;
    }
    return false;
}

// Reading white space as standard XML does changes values, and lets TAB, CR
// and LF end names as a space does. So the text read that way gives the
// tree of the same text with those three made spaces, read as written, up
// to values: the result, the error and what was left out stand at the same
// offsets. The exceptions are a top element whose end tag has white space
// before its '>', which the reading as written leaves just past the white
// space, and a comment whose end the reading of white space, looking for it
// only after its "<!--" as XML does, finds elsewhere ("<!-->x-->"). No value keeps a CR, nor an
// element's attribute value a TAB or LF (no table the header chooses decodes to one of them).
void checkWhiteSpaceRead(const Text& text, const Header& header) {
    std::string spaced(text.begin(), text.end());
    for (char& c : spaced) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    ParseOptions asWritten = header.parse;
    ParseOptions normalizing = header.parse;
    normalizing.normalizeWhiteSpace = true;
    XmlDocument plain;
    XmlDocument normalized;
    const char* plainResult = plain.parseDocument(spaced.c_str(), &asWritten);
    const char* result = normalized.parseDocument(text.begin(), &normalizing);
    checkNormalizedValues(normalized);
    // An escape character among the changed bytes reads differently in the
    // two texts.
    if (std::strchr(" \t\r\n", header.parse.escapeChar) && header.parse.escapeChar)
        return;
    if (plainResult && *plainResult == '>' && std::strchr(" \t\n\v\f\r", plainResult[-1]))
        return;
    if (commentEndsDiffer(text.begin(), header.parse.escapeChar))
        return;
    const char* base = spaced.c_str();
    require(offsetIn(text.begin(), result) == offsetIn(base, plainResult) &&
                normalizing.errorCode == asWritten.errorCode &&
                offsetIn(text.begin(), normalizing.errorPosition) ==
                    offsetIn(base, asWritten.errorPosition),
            "reading white space moved the result or the error");
    const LoadReport& a = asWritten.leftOut;
    const LoadReport& b = normalizing.leftOut;
    auto same = [&](const Omission& x, const Omission& y) {
        return offsetIn(base, x.firstPosition) == offsetIn(text.begin(), y.firstPosition);
    };
    require(same(a.droppedText, b.droppedText) &&
                a.unclosedElements.count == b.unclosedElements.count &&
                same(a.undecodedReferences, b.undecodedReferences) &&
                a.alteredInstructions.count == b.alteredInstructions.count,
            "reading white space changed what was left out");
    require(structureOf(normalized) == structureOf(plain),
            "reading white space changed the structure of the tree");
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Everything of a tree that its text says, as one string: kinds, names,
// values, attributes and the nesting (each node in document order, with
// the number of its children). With ignoreBlank, blank values and blank Text
// nodes count as none, as line breaks and indentation add them.
std::string treeShape(const XmlNode& root, bool ignoreBlank) {
    auto ignored = [&](const XmlNode* node) {
        return ignoreBlank && node->kind == NodeKind::Text && isBlank(node->value);
    };
    std::vector<const XmlNode*> nodes = branchBelow(root);
    nodes.insert(nodes.begin(), &root);
    std::string shape;
    for (const XmlNode* node : nodes) {
        if (ignored(node))
            continue;
        shape += std::to_string(static_cast<int>(node->kind)) + '\1' + node->name + '\1';
        if (!(ignoreBlank && isBlank(node->value)))
            shape += node->value;
        for (const XmlAttribute* attribute : node->attributes)
            shape += '\2' + attribute->name + '=' + attribute->value;
        const auto children = std::count_if(node->children.begin(), node->children.end(),
                                            [&](const XmlNode* child) { return !ignored(child); });
        shape += '\1' + std::to_string(children) + '\n';
    }
    return shape;
}

// A standard XML text that loads as a document with nothing left out,
// written as standard XML, indented or not, loads again as the same tree.
void checkStandardRoundTrip(const Text& text) {
    XmlDocument document;
    ParseOptions options = standardXmlOptions();
    if (!document.parseDocument(text.begin(), &options) || options.errorOccurred ||
        !options.leftOut.empty())
        return;
    // Without a named top element there is no document to write; the CLI
    // refuses such a load.
    const XmlNode* top = document.topElement();
    if (!top || top->name.empty())
        return;
    for (bool newline : {false, true}) {
        PrintOptions print;
        print.newline = newline;
        print.standardXml = true;
        std::string written;
        try {
            written = document.toText(print);
        } catch (const std::bad_alloc&) {
            return;
        }
        XmlDocument again;
        ParseOptions againOptions = standardXmlOptions();
        require(again.parseDocument(written.c_str(), &againOptions) &&
                    !againOptions.errorOccurred && againOptions.leftOut.empty(),
                "standard XML output did not load cleanly");
        require(treeShape(again, newline) == treeShape(document, newline),
                "standard XML output loaded as another tree");
    }
}

} // namespace

void checkParseInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t headerBytes[parseHeaderSize] = {};
    const std::size_t headerSize = size < parseHeaderSize ? size : parseHeaderSize;
    std::memcpy(headerBytes, data, headerSize);
    Header header = readHeader(headerBytes);
    const Text text(data + headerSize, size - headerSize);
    const bool errorBefore = header.parse.errorOccurred;

    {
        XmlNode node;
        ParseOptions options = header.parse;
        const char* result = node.parseElement(text.begin(), options);
        checkLoadResult(text, result, options, errorBefore);
        checkLinks(node, nullptr);
        checkSearch(node, text.size());
        checkCopies(node, header.print);
        if (result && header.parse.escapeChar == '\0' && !header.parse.trimValue &&
            header.parse.decodeEntities && header.parse.entities == &defaultEntityTable)
            checkReload(node);
        checkDestroy(node, header.destroyPattern, header.print);
        checkLinks(node, nullptr);
    }
    {
        XmlDocument document;
        ParseOptions options = header.parse;
        ParseOptions* passed = &options;
        if (header.documentOptionsNull) {
            document.parseOptions = header.parse;
            passed = nullptr;
        }
        const ParseOptions& used = passed ? options : document.parseOptions;
        const char* result = document.parseDocument(text.begin(), passed);
        checkLoadResult(text, result, used, errorBefore);
        if (header.secondLoad) {
            const std::size_t before = document.children.size();
            result = document.parseDocument(text.begin(), passed);
            require(result == nullptr || text.holds(result), "a second load left the text");
            require(document.children.size() >= before, "a second load removed nodes");
        }
        checkLinks(document, &document);
        if (XmlNode* top = document.topElement())
            require(top->kind == NodeKind::Element, "topElement is not an element");
        checkSearch(document, text.size());
        checkCopies(document, header.print);
        checkDestroy(document, header.destroyPattern, header.print);
        checkLinks(document, &document);
    }
    checkHandedOver(text, header);
    checkWhiteSpaceRead(text, header);
    checkStandardRoundTrip(text);
}

} // namespace tovelin::fuzz
