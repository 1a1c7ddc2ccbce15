// The general entities that the internal subset of a document type
// declaration declares with a literal value, as one load uses them.
#ifndef TOVELIN_SRC_DECLARED_ENTITIES_H
#define TOVELIN_SRC_DECLARED_ENTITIES_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tovelin/entity_table.h"

namespace tovelin {
namespace detail {

class DeclaredEntities {
public:
    // Reads the declarations in declaration, the text of a document type
    // declaration after "<!DOCTYPE", for values decoded with table. A
    // declaration with the public identifier of an XHTML or MathML document
    // type also declares the named references of HTML, as browsers read such
    // a document. The replacement texts that a load inserts stay within a
    // bound that grows with textSize, the size of the text it reads.
    DeclaredEntities(const std::string& declaration, const EntityTable& table,
                     std::size_t textSize);

    // Whether the declaration declares no general entity.
    bool empty() const { return entities_.empty() && !htmlNames_; }

    // Appends the replacement text of the entity reference at p (before end)
    // to out and returns the reference's length. In an attribute value its
    // TABs and line breaks are read as spaces, as in the rest of the value.
    // Returns 0, appending nothing, when the entity is not declared with a
    // text that can stand in a value, or the bound is reached.
    std::size_t expand(const char* p, const char* end, bool attributeValue, std::string& out);
    // Whether expand would replace the reference at p.
    bool expands(const char* p, const char* end) const;

private:
    void readSubset(const char* p, const char* end, const EntityTable& table);
    const char* readEntity(const char* p, const char* end, const EntityTable& table);
    // The replacement text of the reference at p; its data is null when
    // there is none that expand may insert.
    std::string_view replacementAt(const char* p, const char* end, std::size_t& length) const;

    // Each name declared first, with its replacement text, or none for an
    // entity that cannot stand in a value (external, or holding markup).
    std::unordered_map<std::string, std::optional<std::string>> entities_;
    bool htmlNames_ = false;
    std::size_t room_;
};

} // namespace detail
} // namespace tovelin

#endif
