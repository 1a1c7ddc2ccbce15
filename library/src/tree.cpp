#include "tovelin/tree.h"

#include <climits>
#include <memory>
#include <new>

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

// Appends copies of source's attributes to target.
void copyAttributes(XmlNode& target, const XmlNode& source) {
    target.attributes.reserve(target.attributes.size() + source.attributes.size());
    for (const XmlAttribute* attribute : source.attributes) {
        auto copy = pool::makeRecord<XmlAttribute>();
        copy->name = attribute->name;
        copy->value = attribute->value;
        target.adoptAttribute(copy.get());
        copy.release();
    }
}

// Copies name, value, kind, links and attributes into a node that has no
// attributes yet.
void copyOwnFields(XmlNode& target, const XmlNode& source) {
    target.document = source.document;
    target.parent = source.parent;
    target.name = source.name;
    target.value = source.value;
    target.kind = source.kind;
    copyAttributes(target, source);
}

} // namespace

// ---------------------------------------------------------------------------
// Lifetime

// A class derived from XmlNode with fields of its own, such as XmlDocument,
// is larger and takes plain storage; the size passed to delete tells which.
void* XmlNode::operator new(std::size_t size) {
    if (pool::pooledRecords && size == sizeof(XmlNode))
        return pool::allocate(size);
    return ::operator new(size);
}

void XmlNode::operator delete(void* pointer, std::size_t size) noexcept {
    if (pool::pooledRecords && size == sizeof(XmlNode))
        pool::release(pointer);
    else
        ::operator delete(pointer);
}

void* XmlAttribute::operator new(std::size_t size) {
    if (pool::pooledRecords && size == sizeof(XmlAttribute))
        return pool::allocate(size);
    return ::operator new(size);
}

void XmlAttribute::operator delete(void* pointer, std::size_t size) noexcept {
    if (pool::pooledRecords && size == sizeof(XmlAttribute))
        pool::release(pointer);
    else
        ::operator delete(pointer);
}

XmlNode::~XmlNode() {
    clear();
}

void XmlNode::clear() {
    destroyBranches(*this);
    // Last to first, as the children are: a tree lies in memory in the order
    // it was loaded, and a walk that keeps to one direction through it lets
    // the processor fetch ahead (destroying rows of many attributes this way
    // takes less than half the time).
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
    for (XmlNode* child : children) {
        if (child->name == name)
            return child;
    }
    return nullptr;
}

std::vector<XmlNode*> XmlNode::childrenNamed(const char* name) const {
    std::vector<XmlNode*> found;
    for (XmlNode* child : children) {
        if (child->name == name)
            found.push_back(child);
    }
    return found;
}

std::vector<XmlNode*> XmlNode::childList() const {
    return children.toVector();
}

XmlAttribute* XmlNode::attributeNamed(const char* name) const {
    for (XmlAttribute* attribute : attributes) {
        if (attribute->name == name)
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
        if (child->name == name)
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
    node->parent = this;
    node->document = document;
    children.push_back(node);
    return node;
}

bool XmlNode::destroyChild(XmlNode* node) {
    std::optional<std::size_t> position = childPosition(node);
    if (!position)
        return false;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(*position));
    delete node;
    return true;
}

XmlAttribute* XmlNode::adoptAttribute(XmlAttribute* attribute) {
    attribute->parent = this;
    attributes.push_back(attribute);
    return attribute;
}

XmlAttribute* XmlNode::makeAttribute(const char* name, const char* value) const {
    auto* attribute = new XmlAttribute;
    std::unique_ptr<XmlAttribute> guard(attribute);
    attribute->name = name;
    attribute->value = value;
    return guard.release();
}

XmlAttribute* XmlNode::appendNewAttribute(const char* name, const char* value) {
    std::unique_ptr<XmlAttribute> attribute(makeAttribute(name, value));
    adoptAttribute(attribute.get());
    return attribute.release();
}

void XmlNode::copyFieldsFrom(const XmlNode* source) {
    clear();
    copyOwnFields(*this, *source);
}

void XmlNode::copyTreeFrom(const XmlNode* source) {
    copyFieldsFrom(source);
    struct Level {
        const XmlNode* source;
        XmlNode* copy;
        std::size_t next; // the next child of source to copy
    };
    // The source nodes whose children are being copied, deepest last.
    children.reserve(source->children.size());
    std::vector<Level> path{{source, this, 0}};
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.source->children.size()) {
            path.pop_back();
            continue;
        }
        const XmlNode* child = level.source->children[level.next++];
        auto copy = pool::makeRecord<XmlNode>();
        copyOwnFields(*copy, *child);
        XmlNode* adopted = level.copy->adoptChild(copy.get());
        copy.release();
        if (!child->children.empty()) {
            adopted->children.reserve(child->children.size());
            path.push_back({child, adopted, 0});
        }
    }
}

XmlNode* XmlNode::appendTreeCopy(const XmlNode* source) {
    auto copy = pool::makeRecord<XmlNode>();
    copy->copyTreeFrom(source);
    adoptChild(copy.get());
    return copy.release();
}

} // namespace tovelin
