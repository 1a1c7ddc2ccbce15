// What the internal subset of a document type declaration declares that
// changes how values read: the general entities with a literal value, and
// the attributes of a type other than CDATA, as one load uses them.
#ifndef TOVELIN_SRC_INTERNAL_SUBSET_H
#define TOVELIN_SRC_INTERNAL_SUBSET_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tovelin/entity_table.h"

namespace tovelin {

class XmlNode;

namespace detail {

class InternalSubset {
public:
    // Reads the declarations in declaration, the text of a document type
    // declaration after "<!DOCTYPE", for values decoded with table. A
    // declaration with the public identifier of an XHTML or MathML document
    // type also declares the named references of HTML, as browsers read such
    // a document. The replacement texts that a load inserts stay within a
    // bound that grows with textSize, the size of the text it reads. Under
    // lineEndsRead, the line ends that character references put in a
    // literal read in element text as XML reads line ends. An entity whose
    // text refers to other entities stands for their texts in its own. One
    // whose text holds markup, or refers to one that does, is left for the
    // reader to read where it is referred to (findMarkupReference).
    InternalSubset(const std::string& declaration, const EntityTable& table, std::size_t textSize,
                   bool lineEndsRead);

    // Whether the declaration declares no general entity and no attribute
    // whose value is read other than as it stands.
    bool empty() const { return entities_.empty() && !htmlNames_ && !hasTokenizedAttributes_; }

    // Appends the replacement text of the entity reference at p (before end)
    // to out and returns the reference's length. In an attribute value its
    // TABs and line breaks are read as spaces, as in the rest of the value.
    // Returns 0, appending nothing, when the entity is not declared with a
    // text that can stand in a value, or the bound is reached.
    std::size_t expand(const char* p, const char* end, bool attributeValue, std::string& out);
    // Whether expand would replace the reference at p.
    bool expands(const char* p, const char* end) const;

    // A reference to an entity whose text holds markup, which a reader reads
    // as content where the reference stands; position is null for none.
    struct MarkupReference {
        const char* position = nullptr;
        const char* after = nullptr; // past its ';'
        const std::string* markup = nullptr;
        explicit operator bool() const { return position != nullptr; }
    };

    // The first such reference in [begin, end). The references that table
    // decodes are its own.
    MarkupReference findMarkupReference(const char* begin, const char* end,
                                        const EntityTable& table) const;
    // Counts markup, which a reader is about to read, against the load's
    // bound; false, counting nothing, once the bound is reached.
    bool takeRoomFor(const std::string& markup);

    // Reads the attribute values of element as XML reads those of a declared
    // type other than CDATA: without spaces at either end, and each run of
    // spaces inside as one.
    void normalizeAttributes(XmlNode& element) const;

private:
    // What a reference to an entity stands for, in an attribute value (before
    // its white space reads as spaces) and in element text.
    struct Replacement {
        std::string inAttribute;
        std::string inText;
    };

    // A general entity as declared: its replacement text until it is
    // resolved, then what a reference to it stands for.
    struct Entity {
        enum State { Unread, Open, Resolved };
        // The literal with its character references decoded; none for an
        // entity whose text is not read (external, or a parameter entity).
        std::optional<std::string> text;
        // What it stands for in a value; none when it is not decoded or
        // holds markup.
        std::optional<Replacement> replacement;
        // Its text, when it holds markup and is decoded.
        std::optional<std::string> markup;
        State state = Unread;
        // How much of text nextUnread has looked through.
        std::size_t scanned = 0;
    };

    // A parameter entity as declared.
    struct ParameterEntity {
        // The literal with its character references decoded; none for an
        // external entity, or a literal holding a parameter entity reference.
        std::optional<std::string> text;
        bool open = false; // its declarations are being read
    };

    // How deep the texts of parameter entities may nest in others.
    static constexpr unsigned maxParameterDepth = 64;

    void readSubset(const char* p, const char* end);
    bool readDeclarations(const char* p, const char* end, unsigned depth);
    const char* readParameterReference(const char* p, const char* end, unsigned depth);
    const char* readEntity(const char* p, const char* end);
    const char* readAttributeList(const char* p, const char* end);
    enum class Markup { None, Read, NotDecoded };

    void resolveFrom(Entity& entity, const EntityTable& table, std::size_t& room);
    void resolve(Entity& entity, const EntityTable& table, std::size_t& room);
    Markup markupOf(const std::string& text, const EntityTable& table) const;
    const Entity* entityAt(const char* p, const char* end) const;
    Entity* nextUnread(Entity& entity, const EntityTable& table);
    std::optional<Replacement> resolved(const Entity& entity, const EntityTable& table,
                                        std::size_t& room) const;
    // The replacement text of the reference at p; its data is null when
    // there is none that expand may insert.
    std::string_view replacementAt(const char* p, const char* end, bool attributeValue,
                                   std::size_t& length) const;

    // Each name declared first, of general and of parameter entities.
    std::unordered_map<std::string, Entity> entities_;
    std::unordered_map<std::string, ParameterEntity> parameterEntities_;
    bool htmlNames_ = false;
    // For each attribute declared, keyed by its element's name, a NUL and its
    // own name: whether its type is other than CDATA. The first declaration
    // holds.
    std::unordered_map<std::string, bool> attributeTypes_;
    bool hasTokenizedAttributes_ = false;
    bool hasMarkup_ = false;
    bool lineEndsRead_;
    std::size_t room_;
};

} // namespace detail
} // namespace tovelin

#endif
