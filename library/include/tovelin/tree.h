// The records of a tree: nodes, attributes and documents, with the
// operations that load, query, edit, copy and write them.
#ifndef TOVELIN_TREE_H
#define TOVELIN_TREE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovelin/parser.h"
#include "tovelin/pointer_list.h"
#include "tovelin/text_output.h"

namespace tovelin {

class XmlDocument;
class XmlNode;
struct XmlAttribute;

/// Takes the children of a top element one at a time while it is loaded, so
/// that a text too large to hold as a tree can still be read through: see
/// parseElement and parseDocument with a handler.
class ChildHandler {
public:
    virtual ~ChildHandler() = default;
    /// Takes child, the next child of the top element (an element with its
    /// whole branch, a comment, a CDATA section or a Text node), once it is
    /// read whole, in document order. Its parent is the top element, which
    /// holds its name and attributes by then. The child is destroyed when
    /// this returns. May throw: the load then stops, and the exception
    /// reaches the caller. It may read and change the child's branch and
    /// other trees, but must not destroy the node being loaded (for a
    /// document, by clearing it or destroying its top element) or load into
    /// it again, as a loop over a container must not destroy the container.
    virtual void take(XmlNode& child) = 0;
};

/// What a node stands for.
enum class NodeKind : std::int32_t {
    Element = 0,               ///< an element; the kind of every new node
    ProcessingInstruction = 1, ///< named by its target; its pseudo-attributes are attributes
    Comment = 2,               ///< named "#COMMENT"; its text is the value
    CData = 3,                 ///< named "#CDATA"; its text is the value
    Document = 4,              ///< an XmlDocument; its children are the top-level nodes
    DocumentType = 5, ///< named "#DOCTYPE"; the value is the text after "<!DOCTYPE" up to its '>'
    Text = 6,         ///< named "#TEXT"; a run of text that follows a child (mixed content)
};

/// An element, processing instruction, comment or CDATA section.
///
/// A node owns the nodes in children and the attributes in attributes and
/// destroys them when it is cleared or destroyed. parent and document are
/// plain references, set only by the operations that place a node. The lists
/// may be read and reordered directly; an entry put into one directly is
/// destroyed with the node but gets no parent or document, and one taken out
/// directly is the caller's to delete and keeps its parent (adoptChild
/// refuses it until parent is null), so add and remove through adoptChild,
/// adoptAttribute and destroyChild. Every walk over a branch is a loop, so
/// trees of any depth are loaded, written, copied, searched and destroyed
/// without deep recursion.
///
/// Operations that allocate throw std::bad_alloc when memory runs out (and
/// pass on what a ChildHandler or XmlWriter throws): a load then leaves the
/// tree it read up to there, a copy or an added attribute is made whole or
/// not at all, and output leaves tabBase as it was.
///
/// Threads: a tree may be built, edited and destroyed in any thread, and its
/// nodes adopted into trees of other threads, while no other thread uses the
/// trees concerned. The const operations (queries, copying from the tree,
/// toText and writeTo, each call with PrintOptions of its own) may run on
/// one tree in several threads at once while none changes it. A node or
/// attribute may be freed by any thread, also after the thread that made it
/// has ended.
class XmlNode {
public:
    std::string name;              ///< tag name or processing-instruction target
    std::string value;             ///< text content
    XmlNode* parent = nullptr;     ///< the node whose children hold this one; null for a top node
    PointerList<XmlNode> children; ///< owned, in document order
    PointerList<XmlAttribute> attributes; ///< owned, in document order
    NodeKind kind = NodeKind::Element;
    XmlDocument* document = nullptr; ///< null in a tree loaded into a plain node

    /// An empty element with no links.
    XmlNode() = default;
    ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;
    XmlNode(XmlNode&&) = delete;
    XmlNode& operator=(XmlNode&&) = delete;

    /// Nodes made with new share large blocks of storage; delete gives a
    /// node's storage back. Used like the global forms.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size) noexcept;

    /// Destroys every child with its branch and every attribute. Name, value,
    /// kind, parent and document keep their values.
    void clear();

    // Loading.

    /// Reads one element, with everything nested in it, from text into this
    /// node, after clearing it and emptying its name and value. It becomes an
    /// element (a document stays a document); parent and document stay.
    /// Returns the position after the element (after the spaces, leaving the
    /// '>' unread, when spaces stand before the '>' of its end tag, "</a >";
    /// the end of text when elements were left open), or null when reading
    /// failed; errors are recorded in options (first error only). Under
    /// options.html it returns where the element ends (after its end tag, at
    /// a tag that implies its end, or at the end of text) and null only for
    /// a text without an element. The text is read in place while the node
    /// is rewritten, so it must not lie in this node or its branch (its
    /// value, a child's value): copy it out first. A null text reads as an
    /// empty one.
    const char* parseElement(const char* text, ParseOptions& options);
    /// As parseElement, except that each child of this node is handed to
    /// children once it is read whole, and destroyed, instead of being kept:
    /// the node ends with no children, and the load holds one child's branch
    /// at a time. The value, the error report and leftOut are what
    /// parseElement gives. Under options.html the text is read whole first
    /// and the children are handed over after.
    const char* parseElement(const char* text, ParseOptions& options, ChildHandler& children);
    /// Reads attributes from p and appends them to attributes (a name already
    /// there is added again); returns the '>' or '/' that ends the list, or
    /// null when the text ends, an attribute is malformed or p is null.
    const char* parseAttributes(const char* p, ParseOptions& options);
    /// As parseAttributes, but the list ends at the first attribute position
    /// at or after end, which is returned; null for a null p.
    const char* parseAttributesUntil(const char* p, const char* end, ParseOptions& options);
    /// Reads a processing instruction ("<?" at p) into the document's
    /// children; dropped when this node has no document. Under
    /// keepInstructionsAsWritten, when this node's parent is an element, into
    /// the parent's children instead. Returns the position after it.
    const char* parseProcessingInstruction(const char* p, ParseOptions& options);
    /// Reads a comment ("<!--" at p) into the children of this node's parent
    /// (or document); dropped when there is neither. Returns the position
    /// after it.
    const char* parseComment(const char* p, ParseOptions& options);
    /// Reads a CDATA section ("<![CDATA[" at p), placed as a comment is.
    /// These three section loaders return p itself, having read nothing,
    /// when p does not begin with their marker, and null for a null p.
    const char* parseCData(const char* p, ParseOptions& options);

    // Queries. Returned pointers are borrowed from the tree. A null name
    // counts as empty.

    /// The number of children (saturating at INT32_MAX).
    std::int32_t childCount() const;
    /// The child at index; null when index is negative or past the last child.
    XmlNode* childAt(std::int32_t index) const;
    /// The first child with that name; null when none has it.
    XmlNode* childNamed(const char* name) const;
    /// The children with that name, in order; empty when none has it.
    std::vector<XmlNode*> childrenNamed(const char* name) const;
    /// A snapshot of the children list.
    std::vector<XmlNode*> childList() const;
    /// The first attribute with that name; null when none has it.
    XmlAttribute* attributeNamed(const char* name) const;
    /// The attribute attributeName of the first child named childName; null
    /// when that child or its attribute is missing (later children of the
    /// same name are not consulted).
    XmlAttribute* childAttribute(const char* childName, const char* attributeName) const;
    /// The value of childAttribute, borrowed; null when it is null.
    const char* childAttributeValue(const char* childName, const char* attributeName) const;
    /// The first node below this one, depth first in document order, with
    /// that name; this node itself is never compared. Null when none has it.
    XmlNode* descendantNamed(const char* name) const;
    /// The slot of node in children (compared by identity); empty when node
    /// is not a child of this node.
    std::optional<std::size_t> childPosition(const XmlNode* node) const;

    // Editing. Nodes and attributes handed over become this node's to destroy,
    // so they must have been made with new, as an XmlNode or XmlAttribute (a
    // derived class would be destroyed as its base). A refused call changes
    // nothing. Null names and values count as empty.

    /// Appends node to children and sets its parent and document (the nodes
    /// below it keep theirs). Returns node; null, with nothing changed, when
    /// node is null, a document, held by a list already, this node itself or
    /// one above it. For a node with children, that check walks up from this
    /// node to its top.
    XmlNode* adoptChild(XmlNode* node);
    /// Destroys node with its branch when it is a child; returns whether it was.
    /// The first and the last child are found and taken out of the list in
    /// constant time, so a list is emptied from either end in time in
    /// proportion to its length.
    bool destroyChild(XmlNode* node);
    /// Appends attribute to attributes and sets its parent. Returns
    /// attribute; null, with nothing changed, when it is null or held by a
    /// node already.
    XmlAttribute* adoptAttribute(XmlAttribute* attribute);
    /// A new attribute holding copies of name and value, owned by the caller.
    XmlAttribute* makeAttribute(const char* name, const char* value) const;
    /// Makes an attribute and adopts it, even when one of that name is there
    /// already (attributeNamed then still finds the first). Returns it.
    XmlAttribute* appendNewAttribute(const char* name, const char* value);
    /// Replaces this node's name, value, kind and attributes by copies of
    /// source's and destroys its children. parent and document stay, and a
    /// document keeps the kind Document. The copy is made first, so source
    /// may lie anywhere, this node's branch included; with this node or null
    /// as source nothing changes. When memory runs out, this node is left as
    /// it was.
    void copyFieldsFrom(const XmlNode* source);
    /// Replaces this node's content by a copy of source's whole branch, as it
    /// was before the call (source may be this node's ancestor or lie in its
    /// branch). parent and document stay, and a document keeps the kind
    /// Document; every copy below this node has its holder as parent and
    /// this node's document. A copy of a document is a plain node of kind
    /// Document, written as its children are. With this node or null as
    /// source nothing changes. When memory runs out, this node is left as it
    /// was.
    void copyTreeFrom(const XmlNode* source);
    /// Appends a copy of source's whole branch, as it was before the call,
    /// as the last child; every copy belongs to this node's document.
    /// A copy of a document is a plain node of kind Document, written as its
    /// children are. Returns the copy; null, with nothing changed, for a null
    /// source.
    XmlNode* appendTreeCopy(const XmlNode* source);

    // Output.

    /// The text of this node and its whole branch. tabBase of options is
    /// raised and lowered during the call and restored at its end.
    std::string toText(PrintOptions& options) const;
    /// Writes the same text as toText, byte for byte, to writer, in pieces of
    /// at most 16 KB; memory beyond the tree stays small whatever the
    /// output's size. tabBase of options is treated as toText treats it and
    /// has its value on entry again when this returns or throws.
    void writeTo(XmlWriter& writer, PrintOptions& options) const;
};

/// One attribute of a node.
struct XmlAttribute {
    std::string name;          ///< the attribute's name, as it stood in the text
    std::string value;         ///< the value, unescaped and decoded as the load's options said
    XmlNode* parent = nullptr; ///< the node holding it; null until adopted

    /// Attributes made with new share large blocks of storage, as nodes do.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size) noexcept;

    /// The attribute as text: name="value" followed by one space.
    std::string toText(const PrintOptions& options) const;
};

/// A whole document: the top element with the processing instructions,
/// comments and CDATA sections around it. Never held in another node's list.
class XmlDocument : public XmlNode {
public:
    /// Used by parseDocument when its caller passes no options.
    ParseOptions parseOptions;

    XmlDocument();

    /// Reads the sections before the top element, the top element and the
    /// sections after it, appending to what earlier loads left. Uses
    /// parseOptions when options is null. Returns the position after the
    /// trailing sections, or null when reading the top element failed or
    /// the text holds none (under options' html, never null: the end of
    /// text). A null text reads as an empty one.
    const char* parseDocument(const char* text, ParseOptions* options = nullptr);
    /// As parseDocument, except that the children of the top element are
    /// handed to children as parseElement with a handler hands them: the
    /// document keeps the top element without children, and every node
    /// around it.
    const char* parseDocument(const char* text, ParseOptions* options, ChildHandler& children);
    /// The first top-level element; null when there is none.
    XmlNode* topElement() const;
};

} // namespace tovelin

#endif
