// Runs a sequence of tree operations read from the input over a few trees
// and checks after every step that the trees are whole: each node and
// attribute held by one list at most, no null entry, every parent the holder,
// no cycle, no document in a list, and no node outside the document's tree
// naming the document (so the document can be replaced at any time). The
// arguments are chosen from everything the trees hold, null and the document
// included, so that refusals are tried as often as the calls that succeed.
// At the end every record of the pool must be back.
#include <deque>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <tovelin/tovelin.h>

#include "check.h"
#include "fuzz_cases.h"
#include "node_pool.h"

namespace tovelin::fuzz {

namespace {

// Reads the input byte by byte; zero once it is used up.
class Bytes {
public:
    // Keeps only the pointer, so the input must outlive this reader.
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    // The index is compared before each read, so reading goes on past the end as zeros. A step
    // that starts on the last byte can therefore still finish, with its remaining choices all
    // zero.
    unsigned next() { return at_ < size_ ? data_[at_++] : 0; }
    // Up to length bytes of the input as text (stopping at a zero byte).
    std::string text(std::size_t length) {
        // At least one byte is used up whenever input is left, even for length 0: the byte after
        // the text is skipped whether it is the ending zero or just the one beyond the length.
        // With length 2, the bytes "abcd" give "ab" and the next read starts at "d".
        std::string out;
        while (out.size() < length && at_ < size_ && data_[at_] != 0)
            out += static_cast<char>(data_[at_++]);
        if (at_ < size_)
            ++at_;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Mixes well-formed trees with unclosed tags, a stray end tag, an attribute without a value and
// lone sections, so that a single input byte reaches parser paths that random bytes would seldom
// form.
const char* const snippets[] = {
    "<a k='1'><b>t</b><c/></a>",
    "<?p x='1'?><!--c--><r><![CDATA[d]]><s a='&amp;'/></r><!--after-->",
    "<a><a><a/></a></a>",
    "<x y z='2'>text<!--in--><?pi?></x>",
    "</end>",
    "<open><unclosed>",
    "<?only?>",
    "<!--only-->",
    "<![CDATA[only]]>",
    "",
};
// pickText takes its choice modulo this count, so adding or removing a snippet changes which one a
// saved input selects.
constexpr std::size_t snippetCount = sizeof(snippets) / sizeof(snippets[0]);

// The most nodes the trees may hold before the operations that add nodes
// are passed over, so that a run stays short.
constexpr std::size_t mostNodes = 4000;

// Owns the trees and runs one operation per step: collect lists what can be picked, the operation
// draws its arguments from those lists, and check walks everything afterwards. The document and
// the top nodes are held by unique pointers and the loose attributes by raw ones; all other nodes
// and attributes belong to the node that lists them.
class Trees {
public:
    Trees() : document_(new XmlDocument) {
        for (int i = 0; i < 3; ++i)
            tops_.emplace_back(new XmlNode);
    }

    // Loose attributes sit in no node's list, so nothing else would free them, and they would show
    // up as lost records in checkEditInput.
    ~Trees() {
        for (XmlAttribute* attribute : looseAttributes_)
            delete attribute;
    }

    void step(Bytes& in) {
        // The lists must be rebuilt before any pick, because the previous step may have freed
        // nodes they still point to.
        collect();
        // The order in which an operation reads its bytes is part of the input format: changing
        // the modulus, the case numbers or the reads gives saved inputs another meaning. The value
        // 19 has no operation and only leads to the check.
        switch (in.next() % 20) {
        case 0:
            load(in);
            break;
        case 1:
            // The count dates from the start of the step, so one load or copy may end above the
            // limit; the following steps then pass over such operations until the trees shrink.
            if (nodes_.size() < mostNodes)
                document_->parseDocument(pickText(in).c_str(), nullptr);
            break;
        case 2:
            adopt(in);
            break;
        case 3: {
            XmlNode* target = pickNode(in);
            XmlNode* node = pickNode(in);
            // The node is passed on even when it is null, the target itself or a child of another
            // node, as destroyChild has to refuse those.
            if (target)
                target->destroyChild(node);
            break;
        }
        case 4:
            adoptAttribute(in);
            break;
        case 5:
            // The new attribute belongs to no node yet, so Trees owns it until adoptAttribute
            // hands it on or dropLoose deletes it.
            if (XmlNode* node = pickNode(in))
                looseAttributes_.push_back(node->makeAttribute(pickName(in), pickName(in)));
            break;
        case 6:
            if (XmlNode* node = pickNode(in))
                node->appendNewAttribute(pickName(in), pickName(in));
            break;
        case 7:
            copy(in, 0);
            break;
        case 8:
            copy(in, 1);
            break;
        case 9:
            copy(in, 2);
            break;
        case 10:
            if (XmlNode* node = pickNode(in))
                node->clear();
            break;
        case 11:
            // The new top is missing from nodes_ until the next collect, so later steps can pick
            // it but this one cannot.
            tops_.emplace_back(new XmlNode);
            tops_.back()->name = in.text(4);
            break;
        case 12:
            query(in);
            break;
        case 13:
            loadSection(in);
            break;
        case 14:
            print(in);
            break;
        case 15:
            dropLoose(in);
            break;
        case 16:
            replaceDocument();
            break;
        case 17:
            if (XmlNode* node = pickNode(in))
                node->parseAttributes(pickText(in).c_str(), options_);
            break;
        case 18:
            loadHanded(in);
            break;
        default:
            break;
        }
        check();
    }

private:
    // Every node of every tree, document and tops included, in a fixed order.
    void collect() {
        // Walks breadth first with an index, since pending grows during the loop. It has no guard
        // against cycles and relies on the check at the end of the step before, without which a
        // cycle would keep it running.
        nodes_.clear();
        attributes_.clear();
        std::vector<XmlNode*> pending{document_.get()};
        for (auto& top : tops_)
            pending.push_back(top.get());
        for (std::size_t i = 0; i < pending.size(); ++i) {
            XmlNode* node = pending[i];
            nodes_.push_back(node);
            for (XmlAttribute* attribute : node->attributes)
                attributes_.push_back(attribute);
            for (XmlNode* child : node->children)
                pending.push_back(child);
        }
    }

    // A node of the trees, or null, or the document.
    XmlNode* pickNode(Bytes& in) {
        // Two bytes are used because one could not reach beyond 256 nodes. The extra value stands
        // for null: with 3 nodes the choice is taken modulo 4, where 0 to 2 pick a node and 3
        // gives null. The document is always entry 0.
        const std::size_t choice = (in.next() << 8 | in.next()) % (nodes_.size() + 1);
        return choice == nodes_.size() ? nullptr : nodes_[choice];
    }

    // One choice byte in five values gives null; otherwise the name has at most 6 bytes. A choice
    // of 9 asks for 9 % 7 = 2 bytes, a choice of 10 gives null.
    const char* pickName(Bytes& in) {
        const unsigned choice = in.next();
        if (choice % 5 == 0)
            return nullptr;
        // A short string may keep its characters inside the string object, so a container that
        // moves its elements would break a name handed out earlier. Some operations hold two names
        // at once.
        names_.push_back(in.text(choice % 7));
        return names_.back().c_str();
    }

    std::string pickText(Bytes& in) {
        const unsigned choice = in.next();
        // Choices below 160 take a snippet, so 23 takes entry 3 of the ten. The others take raw
        // input of up to 10 (choice 160) to 105 (choice 255) bytes.
        if (choice < 160)
            return snippets[choice % snippetCount];
        return in.text(choice - 150);
    }

    void load(Bytes& in) {
        // The pick may be the document, which is then loaded through parseElement rather than
        // parseDocument.
        XmlNode* node = pickNode(in);
        if (!node || nodes_.size() >= mostNodes)
            return;
        const std::string text = pickText(in);
        ParseOptions options;
        const unsigned flags = in.next();
        options.forceParse = (flags & 1) != 0;
        options.html = (flags & 2) != 0;
        node->parseElement(text.c_str(), options);
    }

    // Copies each child it is handed into holder.
    class CopyingHandler : public ChildHandler {
    public:
        explicit CopyingHandler(XmlNode& holder) : holder_(holder) {}
        // The child is only copied, not kept, so the load remains free to dispose of it after the
        // call.
        void take(XmlNode& child) override {
            require(child.parent != nullptr, "a handed child has no parent");
            holder_.appendTreeCopy(&child);
        }

    private:
        XmlNode& holder_;
    };

    // A load whose children are handed over, each copied into a holder that
    // the load does not clear (one outside the loaded node's branch).
    void loadHanded(Bytes& in) {
        XmlNode* node = pickNode(in);
        XmlNode* holder = pickNode(in);
        if (!node || !holder || nodes_.size() >= mostNodes)
            return;
        // The walk starts at the holder itself, so it also rules out loading a node into itself.
        // The opposite case, a node that lies below the holder, is let through.
        for (const XmlNode* above = holder; above; above = above->parent) {
            if (above == node)
                return;
        }
        const std::string text = pickText(in);
        ParseOptions options;
        options.html = (in.next() & 1) != 0;
        CopyingHandler handler(*holder);
        // The two loads take their options differently, by pointer for parseDocument and by
        // reference for parseElement.
        if (node == document_.get())
            document_->parseDocument(text.c_str(), &options, handler);
        else
            node->parseElement(text.c_str(), options, handler);
    }

    void loadSection(Bytes& in) {
        XmlNode* node = pickNode(in);
        if (!node || nodes_.size() >= mostNodes)
            return;
        const std::string text = pickText(in);
        const unsigned choice = in.next();
        // Starts anywhere in the text, so the section parsers also meet input that does not begin
        // with their opening mark. An empty text is handled apart because the modulo would divide
        // by zero. A choice of 5 on "<!--only-->" passes "nly-->" to parseCData, as 5 % 3 is 2.
        const char* at = text.c_str() + (text.empty() ? 0 : choice % text.size());
        // The high bit overrides the position, so each of the three parsers is also called with
        // null.
        if (choice & 0x80)
            at = nullptr;
        switch (choice % 3) {
        case 0:
            node->parseProcessingInstruction(at, options_);
            break;
        case 1:
            node->parseComment(at, options_);
            break;
        default:
            node->parseCData(at, options_);
            break;
        }
    }

    void adopt(Bytes& in) {
        XmlNode* target = pickNode(in);
        const unsigned choice = in.next();
        XmlNode* node;
        // These two own the new node until it is adopted; on a refusal or an early return they
        // free it.
        std::unique_ptr<XmlNode> fresh;
        std::unique_ptr<XmlDocument> document;
        if (choice % 4 == 0) {
            fresh.reset(new XmlNode);
            node = fresh.get();
        } else if (choice % 4 == 1) {
            document.reset(new XmlDocument);
            node = document.get();
        } else {
            node = pickNode(in);
        }
        if (!target)
            return;
        // Read before the call, since a successful adoption sets the parent.
        const bool wasTop = node && !node->parent;
        XmlNode* adopted = target->adoptChild(node);
        require(adopted == nullptr || adopted == node, "adoptChild returned another node");
        if (document)
            require(!adopted, "adoptChild took a document");
        if (!adopted)
            return;
        require(wasTop, "adoptChild took a node that a list held");
        if (fresh) {
            // The target owns the node now, so the pointer must let go without deleting it, or the
            // node would be freed twice.
            fresh.release();
            return;
        }
        for (auto top = tops_.begin(); top != tops_.end(); ++top) {
            if (top->get() == node) {
                // Release has to come before erase, as erasing a pointer that still owned the node
                // would delete it inside its new parent.
                top->release();
                tops_.erase(top);
                return;
            }
        }
        // Reached when the adopted node was neither new nor a top, which leaves the trees' own
        // document.
        require(false, "adoptChild took a node that no one could give");
    }

    void adoptAttribute(Bytes& in) {
        XmlNode* target = pickNode(in);
        if (!target)
            return;
        const unsigned choice = in.next();
        XmlAttribute* attribute = nullptr;
        // The list's size serves as the mark for "not a loose attribute". It stays so for a held
        // attribute or null, and the check after the call then fails if such an attribute was
        // taken.
        std::size_t loose = looseAttributes_.size();
        if (choice % 3 == 0 && !looseAttributes_.empty()) {
            loose = choice % looseAttributes_.size();
            attribute = looseAttributes_[loose];
        } else if (choice % 3 == 1 && !attributes_.empty()) {
            attribute = attributes_[choice % attributes_.size()];
        }
        XmlAttribute* adopted = target->adoptAttribute(attribute);
        require(!adopted || adopted == attribute, "adoptAttribute returned another attribute");
        require(!adopted || loose < looseAttributes_.size(),
                "adoptAttribute took an attribute that a node held");
        // Only the entry goes, not the attribute, which the target now owns.
        if (adopted)
            looseAttributes_.erase(looseAttributes_.begin() + static_cast<std::ptrdiff_t>(loose));
    }

    // The text of node's children, one after the other: what a document
    // filled with a copy of node is written as.
    static std::string childrenText(const XmlNode& node, PrintOptions& flat) {
        std::string text;
        for (const XmlNode* child : node.children)
            text += child->toText(flat);
        return text;
    }

    // A copy of source as it was gives the expected text, whatever the
    // target and the source are to each other; a document filled with it
    // stays a document.
    void copy(Bytes& in, int how) {
        XmlNode* target = pickNode(in);
        XmlNode* source = pickNode(in);
        if (!target || nodes_.size() >= mostNodes)
            return;
        PrintOptions flat;
        flat.newline = false;
        // Both texts are taken before the copy, because source and target may be the same node or
        // one may lie inside the other, and the copy then changes or frees what would be compared.
        const std::string sourceText = source ? source->toText(flat) : "";
        const std::string targetText = target->toText(flat);
        const bool intoDocument = target == document_.get();
        // A document takes over the source's children, not the source itself: filling it from
        // <a><b/><c/></a> should print b followed by c. When the document is copied onto itself
        // its text simply has to stay the same.
        const std::string filledText =
            source && intoDocument && source != target ? childrenText(*source, flat) : sourceText;
        // A copy brings content, not place, so the target must keep its own parent and document
        // whatever the source's were.
        XmlNode* const parent = target->parent;
        XmlDocument* const document = target->document;
        const std::size_t children = target->children.size();
        switch (how) {
        case 0:
            target->copyFieldsFrom(source);
            break;
        case 1:
            target->copyTreeFrom(source);
            // From here on source is only compared with null, since the copy may have freed the
            // node it points to.
            if (source)
                require(target->toText(flat) == filledText,
                        "copyTreeFrom did not give the source as it was");
            else
                require(target->toText(flat) == targetText, "copyTreeFrom of null changed");
            break;
        default: {
            XmlNode* copied = target->appendTreeCopy(source);
            require((copied != nullptr) == (source != nullptr), "appendTreeCopy answered wrongly");
            if (copied) {
                require(target->children.size() == children + 1 &&
                            target->children.back() == copied,
                        "appendTreeCopy did not add one last child");
                require(copied->toText(flat) == sourceText,
                        "appendTreeCopy did not copy the source as it was");
            }
            break;
        }
        }
        require(target->parent == parent && target->document == document,
                "a copy changed the links of the node it filled");
        require(!intoDocument || target->kind == NodeKind::Document,
                "a copy into the document changed its kind");
    }

    // Runs the lookups with names that may be null. Results whose holder can be told are checked;
    // the other two calls only have to return.
    void query(Bytes& in) {
        XmlNode* node = pickNode(in);
        if (!node)
            return;
        const char* name = pickName(in);
        const char* other = pickName(in);
        XmlNode* found = node->childNamed(name);
        require(!found || found->parent == node, "childNamed found another node's child");
        XmlNode* below = node->descendantNamed(name);
        require(!below || below != node, "descendantNamed found the node itself");
        for (XmlNode* each : node->childrenNamed(name))
            require(each->parent == node, "childrenNamed found another node's child");
        node->childAttributeValue(name, other);
        node->attributeNamed(name);
        // Byte values 0 and 1 give the indexes -2 and -1, and larger ones reach 253, so positions
        // before and beyond the list are asked for too.
        const auto index = static_cast<std::int32_t>(in.next()) - 2;
        XmlNode* child = node->childAt(index);
        require(!child || node->childPosition(child) == static_cast<std::size_t>(index),
                "childAt and childPosition disagree");
        require(node->childList() == node->children, "childList differs from the children");
    }

    void print(Bytes& in) {
        XmlNode* node = pickNode(in);
        if (!node)
            return;
        PrintOptions options;
        options.newline = (in.next() & 1) != 0;
        // A value other than zero, so that a toText that resets tabBase instead of restoring it is
        // noticed.
        options.tabBase = 1;
        try {
            node->toText(options);
        } catch (const std::bad_alloc&) {
        }
        require(options.tabBase == 1, "toText did not restore tabBase");
    }

    void dropLoose(Bytes& in) {
        const unsigned choice = in.next();
        if (choice & 1) {
            if (!looseAttributes_.empty()) {
                const std::size_t at = choice % looseAttributes_.size();
                delete looseAttributes_[at];
                looseAttributes_.erase(looseAttributes_.begin() + static_cast<std::ptrdiff_t>(at));
            }
        } else if (tops_.size() > 1) {
            // One top is left standing here, though adopt can still give the last one away.
            // Erasing the pointer frees the whole tree under it.
            tops_.erase(tops_.begin() + static_cast<std::ptrdiff_t>(choice % tops_.size()));
        }
    }

    // The document may go at any time: no node outside its tree names it.
    void replaceDocument() { document_.reset(new XmlDocument); }

    // Walks from the owners downwards as collect does, but tests every link before following it.
    // Nodes and attributes share one set of addresses, and a record met twice means two holders or
    // a loop.
    void check() {
        std::set<const void*> seen;
        std::vector<const XmlNode*> pending{document_.get()};
        require(document_->parent == nullptr && document_->document == document_.get() &&
                    document_->kind == NodeKind::Document,
                "the document's own links or kind changed");
        for (auto& top : tops_) {
            require(top->parent == nullptr, "a top node got a parent");
            pending.push_back(top.get());
        }
        std::set<const XmlNode*> inDocument;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            const XmlNode* node = pending[i];
            // Must come before the children are queued: a cycle ends here at its first repeated
            // node instead of running forever.
            require(seen.insert(node).second, "a node is held twice, or a cycle");
            // Works because a parent is visited before its children, so its membership is already
            // settled. A top has a null parent, which is not in the set, and so counts as outside.
            const bool underDocument = i == 0 || inDocument.count(node->parent) != 0;
            if (underDocument)
                inDocument.insert(node);
            else
                require(node->document != document_.get(),
                        "a node outside the document's tree names the document");
            for (const XmlAttribute* attribute : node->attributes) {
                require(attribute != nullptr, "a null attribute");
                require(attribute->parent == node, "an attribute whose parent is not its holder");
                require(seen.insert(attribute).second, "an attribute is held twice");
            }
            for (const XmlNode* child : node->children) {
                require(child != nullptr, "a null child");
                require(child->parent == node, "a child whose parent is not its holder");
                // A document names itself as its document, so the second half recognises any
                // document, not just the one held here.
                require(child != document_.get() && child->document != child,
                        "a document held as a child");
                pending.push_back(child);
            }
        }
        // Comes last because seen must hold every attached attribute before a loose one can be
        // looked up in it.
        for (const XmlAttribute* attribute : looseAttributes_)
            require(attribute->parent == nullptr && seen.count(attribute) == 0,
                    "a loose attribute is held");
    }

    std::unique_ptr<XmlDocument> document_;
    std::vector<std::unique_ptr<XmlNode>> tops_;
    std::vector<XmlAttribute*> looseAttributes_;
    // Borrowed pointers, rebuilt by each collect; an operation that frees nodes leaves stale
    // entries until then.
    std::vector<XmlNode*> nodes_;
    std::vector<XmlAttribute*> attributes_;
    std::deque<std::string> names_; // stable, so the names handed out stay valid
    ParseOptions options_;
};

} // namespace

void checkEditInput(const std::uint8_t* data, std::size_t size) {
    // Compared with the count at the start rather than with zero, so records that this thread
    // already held do not matter. The inner block destroys the trees before the second count is
    // taken.
    const std::size_t liveBefore = pool::usageOfThisThread().liveRecords;
    {
        Bytes in(data, size);
        Trees trees;
        // A step reads at least one byte, so the input's length bounds the run as well; the cap of
        // 300 keeps long inputs short.
        for (int steps = 0; steps < 300 && !in.done(); ++steps)
            trees.step(in);
    }
    require(pool::usageOfThisThread().liveRecords == liveBefore, "records of the pool were lost");
}

} // namespace tovelin::fuzz
