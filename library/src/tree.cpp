#include "tovelin/tree.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string_view>

#include "fetch_ahead.h"
#include "node_pool.h"

namespace tovelin {

namespace {

// Destroys every node below owner, leaving owner with no children. The walk
// needs no memory of its own: on the way down, each node's parent field
// (about to be destroyed with it) is reused as the link back up. Children
// are taken last to first, so the walk goes back through the tree's memory
// from its end, and asks for the memory ahead of it as it goes.
void destroyBranches(XmlNode& owner) {
    XmlNode* current = &owner;
    for (;;) {
        if (!current->children.empty()) {
            XmlNode* child = current->children.back();
            current->children.pop_back();
            fetchAhead<false>(child);
            fetchAhead<false>(child, 64);
            if (child->children.empty()) {
                delete child;
            } else {
                child->parent = current;
                current = child;
            }
            continue;
        }
        if (current == &owner)
            return;
        XmlNode* up = current->parent;
        delete current;
        current = up;
    }
}

// A null name or text counts as an empty one.
const char* textOf(const char* text) {
    return text ? text : "";
}

// Appends copies of source's attributes to target.
void copyAttributes(XmlNode& target, const XmlNode& source) {
    target.attributes.reserve(target.attributes.size() + source.attributes.size());
    for (const XmlAttribute* attribute : source.attributes) {
        auto copy = pool::makeRecord<XmlAttribute>();
        copy->name = attribute->name;
        copy->value = attribute->value;
        copy->parent = &target;
        target.attributes.push_back(copy.get());
        copy.release();
    }
}

// Copies name, value, kind and attributes into a node that has no
// attributes yet; its links stay as they are.
void copyOwnFields(XmlNode& target, const XmlNode& source) {
    target.name = source.name;
    target.value = source.value;
    target.kind = source.kind;
    copyAttributes(target, source);
}

// Appends a copy of every node below source to target, each copy held by
// the copy of its holder and belonging to target's document.
void copyBranchBelow(XmlNode& target, const XmlNode& source) {
    struct Level {
        const XmlNode* source;
        XmlNode* copy;
        std::size_t next; // the next child of source to copy
    };
    // The source nodes whose children are being copied, deepest last.
    target.children.reserve(source.children.size());
    std::vector<Level> path{{&source, &target, 0}};
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.source->children.size()) {
            path.pop_back();
            continue;
        }
        const XmlNode* child = level.source->children[level.next++];
        auto copy = pool::makeRecord<XmlNode>();
        copyOwnFields(*copy, *child);
        copy->parent = level.copy;
        copy->document = target.document;
        level.copy->children.push_back(copy.get());
        XmlNode* placed = copy.release();
        if (!child->children.empty()) {
            placed->children.reserve(child->children.size());
            path.push_back({child, placed, 0});
        }
    }
}

// Makes target, a node with no attributes or children yet, a copy of
// source and its whole branch, belonging to document.
void copyBranchInto(XmlNode& target, const XmlNode& source, XmlDocument* document) {
    target.document = document;
    copyOwnFields(target, source);
    copyBranchBelow(target, source);
}

// Gives target the content of staged (name, value, kind, attributes,
// children) in place of its own, which is destroyed; target's links stay.
// Nothing here allocates, so a copy staged in full is taken whole.
void replaceContent(XmlNode& target, XmlNode& staged) noexcept {
    target.name.swap(staged.name);
    target.value.swap(staged.value);
    target.kind = staged.kind;
    target.attributes.swap(staged.attributes);
    target.children.swap(staged.children);
    for (XmlAttribute* attribute : target.attributes)
        attribute->parent = &target;
    for (XmlNode* child : target.children)
        child->parent = &target;
    staged.clear();
}

// Whether node is an XmlDocument: a document names itself as its document.
bool isDocument(const XmlNode& node) {
    return node.document == &node;
}

// Takes staged, a copy made for target, into target. A document stays one
// whatever the copy's source was: a reading goes by the kind of the node it
// reads into, and a document of another kind would take its top element
// for an element's child.
void fill(XmlNode& target, XmlNode& staged) noexcept {
    if (isDocument(target))
        staged.kind = NodeKind::Document;
    replaceContent(target, staged);
}

// Whether node holds, through its branch, the node at. node has no holder.
bool holdsInBranch(const XmlNode& node, const XmlNode& at) {
    if (node.children.empty())
        return false;
    for (const XmlNode* above = at.parent; above; above = above->parent) {
        if (above == &node)
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Lifetime

// Every record goes back to the pool it came from: the pool reads where from
// its own header, never from the size given here.
void* XmlNode::operator new(std::size_t size) {
    return pool::allocate(size);
}

void XmlNode::operator delete(void* pointer, std::size_t) noexcept {
    pool::release(pointer);
}

void* XmlAttribute::operator new(std::size_t size) {
    return pool::allocate(size);
}

void XmlAttribute::operator delete(void* pointer, std::size_t) noexcept {
    pool::release(pointer);
}

XmlNode::~XmlNode() {
    clear();
}

void XmlNode::clear() {
    destroyBranches(*this);
    // Last to first, as the children are: a tree lies in memory in the order
    // it was loaded, and a walk that keeps to one direction through it lets
    // the processor fetch ahead.
    for (std::size_t i = attributes.size(); i > 0; --i) {
        fetchAhead<false>(attributes[i - 1]);
        delete attributes[i - 1];
        attributes[i - 1] = nullptr;
    }
    attributes.clear();
}

XmlDocument::XmlDocument() {
    document = this;
    kind = NodeKind::Document;
}

// ---------------------------------------------------------------------------
// Queries

std::int32_t XmlNode::childCount() const {
    return children.size() > static_cast<std::size_t>(INT32_MAX)
               ? INT32_MAX
               : static_cast<std::int32_t>(children.size());
}

XmlNode* XmlNode::childAt(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= children.size())
        return nullptr;
    return children[static_cast<std::size_t>(index)];
}

XmlNode* XmlNode::childNamed(const char* name) const {
    // The name is measured once, not at each comparison.
    const std::string_view wanted = textOf(name);
    for (XmlNode* child : children) {
        if (child->name == wanted)
            return child;
    }
    return nullptr;
}

std::vector<XmlNode*> XmlNode::childrenNamed(const char* name) const {
    const std::string_view wanted = textOf(name);
    std::vector<XmlNode*> found;
    for (XmlNode* child : children) {
        if (child->name == wanted)
            found.push_back(child);
    }
    return found;
}

std::vector<XmlNode*> XmlNode::childList() const {
    return children.toVector();
}

XmlAttribute* XmlNode::attributeNamed(const char* name) const {
    const std::string_view wanted = textOf(name);
    for (XmlAttribute* attribute : attributes) {
        if (attribute->name == wanted)
            return attribute;
    }
    return nullptr;
}

XmlAttribute* XmlNode::childAttribute(const char* childName, const char* attributeName) const {
    const XmlNode* child = childNamed(childName);
    return child ? child->attributeNamed(attributeName) : nullptr;
}

const char* XmlNode::childAttributeValue(const char* childName, const char* attributeName) const {
    const XmlAttribute* attribute = childAttribute(childName, attributeName);
    return attribute ? attribute->value.c_str() : nullptr;
}

XmlNode* XmlNode::descendantNamed(const char* name) const {
    const std::string_view wanted = textOf(name);
    struct Level {
        const XmlNode* node;
        std::size_t next; // the next child to compare
    };
    // The path from this node to the node being searched, deepest last.
    std::vector<Level> path{{this, 0}};
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.node->children.size()) {
            path.pop_back();
            continue;
        }
        XmlNode* child = level.node->children[level.next++];
        if (child->name == wanted)
            return child;
        if (!child->children.empty())
            path.push_back({child, 0});
    }
    return nullptr;
}

std::optional<std::size_t> XmlNode::childPosition(const XmlNode* node) const {
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i] == node)
            return i;
    }
    return std::nullopt;
}

XmlNode* XmlDocument::topElement() const {
    for (XmlNode* child : children) {
        if (child->kind == NodeKind::Element)
            return child;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Editing and copying

XmlNode* XmlNode::adoptChild(XmlNode* node) {
    const bool refused = !node || node == this || node->parent ||
                         node->kind == NodeKind::Document || isDocument(*node) ||
                         holdsInBranch(*node, *this);
    if (refused)
        return nullptr;
    children.push_back(node);
    node->parent = this;
    node->document = document;
    return node;
}

bool XmlNode::destroyChild(XmlNode* node) {
    // The first child is looked at first, then the list from its end: a
    // list emptied from either end costs no search, and erasing at either
    // end moves no other entry.
    auto at = children.begin();
    if (children.empty() || *at != node) {
        const auto found = std::find(children.rbegin(), children.rend(), node);
        if (found == children.rend())
            return false;
        at = found.base() - 1;
    }
    children.erase(at);
    delete node;
    return true;
}

XmlAttribute* XmlNode::adoptAttribute(XmlAttribute* attribute) {
    if (!attribute || attribute->parent)
        return nullptr;
    attributes.push_back(attribute);
    attribute->parent = this;
    return attribute;
}

XmlAttribute* XmlNode::makeAttribute(const char* name, const char* value) const {
    auto attribute = pool::makeRecord<XmlAttribute>();
    attribute->name = textOf(name);
    attribute->value = textOf(value);
    return attribute.release();
}

XmlAttribute* XmlNode::appendNewAttribute(const char* name, const char* value) {
    std::unique_ptr<XmlAttribute> attribute(makeAttribute(name, value));
    adoptAttribute(attribute.get());
    return attribute.release();
}

void XmlNode::copyFieldsFrom(const XmlNode* source) {
    if (!source || source == this)
        return;
    XmlNode staged;
    copyOwnFields(staged, *source);
    fill(*this, staged);
}

void XmlNode::copyTreeFrom(const XmlNode* source) {
    if (!source || source == this)
        return;
    XmlNode staged;
    copyBranchInto(staged, *source, document);
    fill(*this, staged);
}

XmlNode* XmlNode::appendTreeCopy(const XmlNode* source) {
    if (!source)
        return nullptr;
    auto copy = pool::makeRecord<XmlNode>();
    copyBranchInto(*copy, *source, document);
    children.push_back(copy.get());
    copy->parent = this;
    return copy.release();
}

} // namespace tovelin
