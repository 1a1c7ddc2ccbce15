#include "internal_subset.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "char_class.h"
#include "entity_codec.h"
#include "html_entities.h"
#include "line_ends.h"
#include "tovelin/tree.h"

namespace tovelin {
namespace detail {

namespace {

// The replacement texts of one load take at most this much, plus so many
// bytes for each byte of its text: a bound linear in the text, however
// often a long text is referred to.
constexpr std::size_t roomBeyondText = std::size_t{1} << 20;
constexpr std::size_t roomPerTextByte = 8;

const char* skipSpace(const char* p, const char* end) {
    while (p < end && chars::has(*p, chars::Space))
        ++p;
    return p;
}

bool startsWith(const char* p, const char* end, std::string_view word) {
    return static_cast<std::size_t>(end - p) >= word.size() &&
           std::memcmp(p, word.data(), word.size()) == 0;
}

// The closing quote of the quoted string that begins at p; null when there
// is none before end.
const char* closingQuote(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p + 1, *p, static_cast<std::size_t>(end - p - 1)));
}

// The position after the first mark at or after p; end when there is none.
const char* after(const char* p, const char* end, std::string_view mark) {
    const std::size_t at = std::string_view(p, static_cast<std::size_t>(end - p)).find(mark);
    return at == std::string_view::npos ? end : p + at + mark.size();
}

// The position after the '>' that ends the markup declaration at p, found
// past quoted strings; end when there is none.
const char* declarationEnd(const char* p, const char* end) {
    for (; p < end; ++p) {
        if (*p == '"' || *p == '\'') {
            p = closingQuote(p, end);
            if (!p)
                return end;
        } else if (*p == '>') {
            return p + 1;
        }
    }
    return end;
}

// The end of the name or keyword at p: the first white space, '>', '(' or
// quote.
const char* wordEnd(const char* p, const char* end) {
    while (p < end && !chars::has(*p, chars::Space) && *p != '>' && *p != '(' && *p != '"' &&
           *p != '\'')
        ++p;
    return p;
}

// The position after the ')' that closes the list of names at p; null when
// there is none before end.
const char* afterNameList(const char* p, const char* end) {
    const auto* close =
        static_cast<const char*>(std::memchr(p, ')', static_cast<std::size_t>(end - p)));
    return close ? close + 1 : nullptr;
}

// The position after the attribute type at p: a keyword, an enumeration
// "(a|b)" or "NOTATION (a|b)"; null when it is malformed. Sets tokenized
// when the type is other than CDATA.
const char* afterAttributeType(const char* p, const char* end, bool& tokenized) {
    if (*p == '(') {
        tokenized = true;
        return afterNameList(p, end);
    }
    const char* typeEnd = wordEnd(p, end);
    const std::string_view type(p, static_cast<std::size_t>(typeEnd - p));
    if (type.empty() || type[0] == '%')
        return nullptr; // a parameter entity, whose text is not read
    tokenized = type != "CDATA";
    if (type != "NOTATION")
        return typeEnd;
    p = skipSpace(typeEnd, end);
    return p < end && *p == '(' ? afterNameList(p, end) : nullptr;
}

// The position after the default declaration at p: #REQUIRED, #IMPLIED, or
// a quoted value with #FIXED before it or not; null when it is malformed.
const char* afterDefault(const char* p, const char* end) {
    if (startsWith(p, end, "#FIXED"))
        p = skipSpace(p + 6, end);
    else if (p < end && *p == '#')
        return wordEnd(p, end);
    if (p == end || (*p != '"' && *p != '\''))
        return nullptr;
    const char* close = closingQuote(p, end);
    return close ? close + 1 : nullptr;
}

// Reads a value of a type other than CDATA as XML does: no spaces at either
// end, and one space for each run of them inside.
void collapseSpaces(std::string& value) {
    std::size_t kept = 0;
    bool spaceBefore = false;
    for (const char c : value) {
        if (c == ' ') {
            spaceBefore = kept != 0;
            continue;
        }
        if (spaceBefore)
            value[kept++] = ' ';
        spaceBefore = false;
        value[kept++] = c;
    }
    value.resize(kept);
}

// The replacement text of an entity of this literal value, as XML reads the
// declaration: the character references of the literal decoded. None when
// the literal holds a parameter entity reference, whose text is not read.
std::optional<std::string> literalText(std::string_view literal) {
    // Never destroyed, so that a program's statics may load documents as
    // they are destroyed.
    static const EntityTable& noRows = *new EntityTable(nullptr, 0);
    if (literal.find('%') != std::string_view::npos)
        return std::nullopt;
    return noRows.decodeWithCharacterReferences(std::string(literal).c_str());
}

// The first '&' at or after p (before end) that markup would read as the
// start of a reference: outside comments, CDATA sections and processing
// instructions. end when there is none.
const char* nextAmpersandInMarkup(const char* p, const char* end) {
    static constexpr std::pair<std::string_view, std::string_view> sections[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (; p < end; ++p) {
        if (*p == '&')
            return p;
        if (*p != '<')
            continue;
        for (const auto& [open, close] : sections) {
            if (startsWith(p, end, open)) {
                p = after(p + open.size(), end, close) - 1;
                break;
            }
        }
    }
    return end;
}

// The first reference at or after p (before end) to a general entity that
// table does not decode; end when there is none. In markup, the '&'s of its
// comments, CDATA sections and instructions are passed over.
const char* nextEntityReference(const char* p, const char* end, const EntityTable& table,
                                bool inMarkup = false) {
    for (; (p = inMarkup ? nextAmpersandInMarkup(p, end) : chars::findByte(p, end, '&')) != end;
         ++p) {
        if (EntityCodec::hasReferenceForm(p, end) && !EntityCodec::decodesAt(table, p, true))
            return p;
    }
    return end;
}

// The name of the entity reference at p (before end), which has the form of
// one.
std::string_view referenceName(const char* p, const char* end) {
    const auto* semicolon =
        static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(end - p)));
    return std::string_view(p + 1, static_cast<std::size_t>(semicolon - p - 1));
}

// The public identifiers of the document types whose documents browsers read
// with the named references of HTML declared.
constexpr std::string_view htmlNamePublicIds[] = {
    "-//W3C//DTD XHTML 1.0 Transitional//EN",
    "-//W3C//DTD XHTML 1.1//EN",
    "-//W3C//DTD XHTML 1.0 Strict//EN",
    "-//W3C//DTD XHTML 1.0 Frameset//EN",
    "-//W3C//DTD XHTML Basic 1.0//EN",
    "-//W3C//DTD XHTML 1.1 plus MathML 2.0//EN",
    "-//W3C//DTD XHTML 1.1 plus MathML 2.0 plus SVG 1.1//EN",
    "-//W3C//DTD MathML 2.0//EN",
    "-//WAPFORUM//DTD XHTML Mobile 1.0//EN",
};

// The public identifier of a document type declaration (" html PUBLIC
// "id" "uri""); empty when it has none.
std::string_view publicIdentifier(const char* p, const char* end) {
    p = skipSpace(p, end);
    while (p < end && !chars::has(*p, chars::Space) && *p != '[' && *p != '>')
        ++p;
    p = skipSpace(p, end);
    if (!startsWith(p, end, "PUBLIC"))
        return {};
    p = skipSpace(p + 6, end);
    if (p == end || (*p != '"' && *p != '\''))
        return {};
    const char* close = closingQuote(p, end);
    if (!close)
        return {};
    return std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
}

bool declaresHtmlNames(const char* p, const char* end) {
    const std::string_view id = publicIdentifier(p, end);
    return std::find(std::begin(htmlNamePublicIds), std::end(htmlNamePublicIds), id) !=
           std::end(htmlNamePublicIds);
}

} // namespace

InternalSubset::InternalSubset(const std::string& declaration, const EntityTable& table,
                               std::size_t textSize, bool lineEndsRead)
    : lineEndsRead_(lineEndsRead), room_(roomBeyondText + roomPerTextByte * textSize) {
    const char* begin = declaration.data();
    const char* end = begin + declaration.size();
    htmlNames_ = declaresHtmlNames(begin, end);
    readSubset(begin, end);
    std::size_t resolvingRoom = room_;
    for (auto& entry : entities_) {
        if (entry.second.state == Entity::Unread)
            resolveFrom(entry.second, table, resolvingRoom);
    }
}

// Resolves entity and every entity that its text refers to, each after the
// ones its own text refers to. The stack holds the entities being resolved,
// each referred to by the one below it; one met again while on it refers to
// itself through the others and is not decoded, as XML does not read it.
void InternalSubset::resolveFrom(Entity& entity, const EntityTable& table, std::size_t& room) {
    std::vector<Entity*> open{&entity};
    entity.state = Entity::Open;
    while (!open.empty()) {
        Entity& top = *open.back();
        if (Entity* next = nextUnread(top, table)) {
            next->state = Entity::Open;
            open.push_back(next);
            continue;
        }
        resolve(top, table, room);
        top.text.reset();
        top.state = Entity::Resolved;
        open.pop_back();
    }
}

// The next entity that the text of entity refers to and that is not read
// yet; null when there is none.
InternalSubset::Entity* InternalSubset::nextUnread(Entity& entity, const EntityTable& table) {
    if (!entity.text)
        return nullptr;
    const char* begin = entity.text->c_str();
    const char* end = begin + entity.text->size();
    for (const char* p = begin + entity.scanned; (p = nextEntityReference(p, end, table)) != end;
         ++p) {
        entity.scanned = static_cast<std::size_t>(p + 1 - begin);
        const auto found = entities_.find(std::string(referenceName(p, end)));
        if (found != entities_.end() && found->second.state == Entity::Unread)
            return &found->second;
    }
    entity.scanned = entity.text->size();
    return nullptr;
}

// Settles what a reference to entity stands for, once the entities its text
// refers to are resolved: markup to read where the reference stands, when its
// text holds some or refers to an entity that does; otherwise its text as a
// value reads it.
void InternalSubset::resolve(Entity& entity, const EntityTable& table, std::size_t& room) {
    if (!entity.text)
        return;
    switch (markupOf(*entity.text, table)) {
    case Markup::None:
        entity.replacement = resolved(entity, table, room);
        break;
    case Markup::Read:
        entity.markup = std::move(*entity.text);
        hasMarkup_ = true;
        break;
    case Markup::NotDecoded:
        break;
    }
}

// Whether text, the replacement text of an entity, holds markup: a '<' of
// its own, or a reference to an entity that stands for markup. An entity
// holding markup is read where it is referred to, so each entity its text
// refers to must be decoded: declared and resolved, not being resolved
// still (which would make it refer to itself).
InternalSubset::Markup InternalSubset::markupOf(const std::string& text,
                                                const EntityTable& table) const {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    bool markup = text.find('<') != std::string::npos;
    bool allDecoded = true;
    for (const char* p = begin; (p = nextEntityReference(p, end, table, true)) != end; ++p) {
        const Entity* found = entityAt(p, end);
        if (!found || (!found->markup && !found->replacement))
            allDecoded = false;
        else if (found->markup)
            markup = true;
    }
    if (!markup)
        return Markup::None;
    return allDecoded ? Markup::Read : Markup::NotDecoded;
}

// What a reference to entity stands for in a value, once the entities its
// text refers to are resolved: its text with the table's references, the character
// references and those entities decoded, as reading a value decodes the text
// it meets. In element text, under lineEndsRead_, the line ends of the text
// ("&#13;&#10;" in the literal) read as XML reads line ends first, so that
// "&#38;#13;" still gives a CR. None when the text refers to an entity that
// is not decoded, or when the texts inserted pass room.
std::optional<InternalSubset::Replacement>
InternalSubset::resolved(const Entity& entity, const EntityTable& table, std::size_t& room) const {
    if (!entity.text)
        return std::nullopt;
    Replacement replacement;
    replacement.inAttribute = *entity.text;
    replacement.inText = *entity.text;
    if (lineEndsRead_)
        readLineEnds(replacement.inText);
    const auto decode = [&](std::string& value, bool attributeValue) {
        const auto insert = [&](const char* p, const char* end, std::string& out) -> std::size_t {
            const std::string_view name = referenceName(p, end);
            const auto found = entities_.find(std::string(name));
            if (found == entities_.end() || !found->second.replacement)
                return 0;
            const Replacement& nested = *found->second.replacement;
            const std::string& text = attributeValue ? nested.inAttribute : nested.inText;
            if (text.size() > room)
                return 0;
            room -= text.size();
            out += text;
            return name.size() + 2;
        };
        return !EntityCodec::decodeExpanding(table, value, true, insert);
    };
    if (!decode(replacement.inAttribute, true) || !decode(replacement.inText, false))
        return std::nullopt;
    return replacement;
}

// Reads the declarations of the internal subset, which begins at the first
// '[' outside quoted strings.
void InternalSubset::readSubset(const char* p, const char* end) {
    for (; p < end && *p != '['; ++p) {
        if (*p == '"' || *p == '\'') {
            p = closingQuote(p, end);
            if (!p)
                return;
        }
    }
    if (p < end)
        readDeclarations(p + 1, end, 0);
}

// Reads the declarations from p up to the ']' that ends the subset, or up
// to end: the entity and attribute-list declarations, and the declarations
// in the text of each parameter entity referred to between them, depth
// counting those being read around them. Comments, instructions and the
// other markup declarations are passed over. Returns false when reading
// must stop, at a reference to a parameter entity whose text is not read
// (external, unknown, or referring to itself): the declarations after it
// may depend on what it holds.
bool InternalSubset::readDeclarations(const char* p, const char* end, unsigned depth) {
    for (p = skipSpace(p, end); p < end && *p != ']'; p = skipSpace(p, end)) {
        if (startsWith(p, end, "<!--"))
            p = after(p + 4, end, "-->");
        else if (startsWith(p, end, "<?"))
            p = after(p + 2, end, "?>");
        else if (startsWith(p, end, "<!ENTITY"))
            p = readEntity(p + 8, end);
        else if (startsWith(p, end, "<!ATTLIST"))
            p = readAttributeList(p + 9, end);
        else if (*p == '<')
            p = declarationEnd(p, end);
        else if (*p != '%' || !(p = readParameterReference(p, end, depth)))
            return false;
    }
    // The subset ends inside the text of a parameter entity only when that
    // text is malformed.
    return depth == 0 || p == end;
}

// Reads the declarations in the text of the parameter entity whose
// reference ("%name;") stands at p; returns the position after the
// reference, or null when reading must stop there.
const char* InternalSubset::readParameterReference(const char* p, const char* end, unsigned depth) {
    const char* nameEnd = p + 1;
    while (nameEnd < end && *nameEnd != ';' && !chars::has(*nameEnd, chars::Space) &&
           *nameEnd != '<' && *nameEnd != '%')
        ++nameEnd;
    if (nameEnd == p + 1 || nameEnd == end || *nameEnd != ';')
        return nullptr;
    const auto found = parameterEntities_.find(std::string(p + 1, nameEnd));
    if (found == parameterEntities_.end() || depth == maxParameterDepth)
        return nullptr;
    ParameterEntity& entity = found->second;
    if (!entity.text || entity.open || entity.text->size() > room_)
        return nullptr;
    room_ -= entity.text->size();
    entity.open = true;
    const bool goOn =
        readDeclarations(entity.text->data(), entity.text->data() + entity.text->size(), depth + 1);
    entity.open = false;
    return goOn ? nameEnd + 1 : nullptr;
}

// Reads the entity declaration whose text after "<!ENTITY" begins at p, of
// a general or a parameter entity; returns where the declaration ends. A
// name declared before keeps its first declaration, as in XML.
const char* InternalSubset::readEntity(const char* p, const char* end) {
    const char* name = skipSpace(p, end);
    const char* stop = declarationEnd(p, end);
    if (name == p || name == end)
        return stop; // not a declaration
    const bool parameter = *name == '%';
    if (parameter) {
        const char* afterMark = name + 1;
        name = skipSpace(afterMark, end);
        if (name == afterMark || name == end)
            return stop;
    }
    const char* nameEnd = name;
    while (nameEnd < end && !chars::has(*nameEnd, chars::Space) && *nameEnd != '>' &&
           *nameEnd != '"' && *nameEnd != '\'')
        ++nameEnd;
    const char* value = skipSpace(nameEnd, end);
    std::optional<std::string> text;
    if (value < end && (*value == '"' || *value == '\'')) {
        const char* close = closingQuote(value, end);
        // Nothing but white space may follow the literal (an external entity
        // has no literal; one with a notation is unparsed).
        if (close && stop[-1] == '>' && skipSpace(close + 1, end) == stop - 1)
            text = literalText(
                std::string_view(value + 1, static_cast<std::size_t>(close - value - 1)));
    }
    std::string key(name, nameEnd);
    if (parameter) {
        parameterEntities_.emplace(std::move(key), ParameterEntity{std::move(text)});
    } else {
        Entity entity;
        entity.text = std::move(text);
        entities_.emplace(std::move(key), std::move(entity));
    }
    return stop;
}

// Reads the attribute-list declaration whose text after "<!ATTLIST" begins
// at p; returns where the declaration ends. An attribute declared before,
// in this list or another, keeps its first declaration, as in XML. Reading
// stops at a definition that is malformed; the ones before it hold.
const char* InternalSubset::readAttributeList(const char* p, const char* end) {
    const char* stop = declarationEnd(p, end);
    const char* element = skipSpace(p, end);
    const char* elementEnd = wordEnd(element, end);
    if (element == p || elementEnd == element)
        return stop;
    std::string key(element, elementEnd);
    key += '\0';
    const std::size_t nameAt = key.size();
    for (p = skipSpace(elementEnd, end); p < stop && *p != '>'; p = skipSpace(p, end)) {
        const char* nameEnd = wordEnd(p, end);
        const char* type = skipSpace(nameEnd, end);
        if (nameEnd == p || *p == '%' || type == nameEnd || type == end)
            return stop;
        bool tokenized = false;
        const char* typeEnd = afterAttributeType(type, end, tokenized);
        const char* defaultAt = typeEnd ? skipSpace(typeEnd, end) : nullptr;
        const char* next =
            defaultAt && defaultAt != typeEnd ? afterDefault(defaultAt, end) : nullptr;
        if (!next)
            return stop;
        key.resize(nameAt);
        key.append(p, nameEnd);
        if (attributeTypes_.emplace(key, tokenized).second && tokenized)
            hasTokenizedAttributes_ = true;
        p = next;
    }
    return stop;
}

// The declarations of the internal subset come first, as in XML: they are
// read before the external subset that would declare the names of HTML.
std::string_view InternalSubset::replacementAt(const char* p, const char* end, bool attributeValue,
                                               std::size_t& length) const {
    const auto* semicolon =
        static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(end - p)));
    if (!semicolon)
        return {};
    length = static_cast<std::size_t>(semicolon + 1 - p);
    std::string_view text;
    const auto found = entities_.find(std::string(p + 1, semicolon));
    if (found != entities_.end()) {
        if (const auto& replacement = found->second.replacement)
            text = attributeValue ? replacement->inAttribute : replacement->inText;
    } else if (htmlNames_) {
        const html::NamedReference named = html::matchNamedReference(p + 1, semicolon + 1);
        if (named.length == length - 1)
            text = named.text;
    }
    return text.size() <= room_ ? text : std::string_view();
}

std::size_t InternalSubset::expand(const char* p, const char* end, bool attributeValue,
                                   std::string& out) {
    std::size_t length = 0;
    const std::string_view text = replacementAt(p, end, attributeValue, length);
    if (!text.data())
        return 0;
    room_ -= text.size();
    const std::size_t from = out.size();
    out += text;
    if (attributeValue) {
        for (std::size_t i = from; i < out.size(); ++i) {
            if (out[i] == '\t' || out[i] == '\n' || out[i] == '\r')
                out[i] = ' ';
        }
    }
    return length;
}

// The entity that the reference at p (before end), which has the form of
// one, names; null when none is declared so.
const InternalSubset::Entity* InternalSubset::entityAt(const char* p, const char* end) const {
    const auto found = entities_.find(std::string(referenceName(p, end)));
    return found == entities_.end() ? nullptr : &found->second;
}

InternalSubset::MarkupReference
InternalSubset::findMarkupReference(const char* begin, const char* end,
                                    const EntityTable& table) const {
    if (!hasMarkup_)
        return {};
    for (const char* p = begin; (p = nextEntityReference(p, end, table)) != end; ++p) {
        const Entity* found = entityAt(p, end);
        if (found && found->markup)
            return {p, p + referenceName(p, end).size() + 2, &*found->markup};
    }
    return {};
}

bool InternalSubset::takeRoomFor(const std::string& markup) {
    if (markup.size() > room_)
        return false;
    room_ -= markup.size();
    return true;
}

bool InternalSubset::expands(const char* p, const char* end) const {
    std::size_t length = 0;
    return replacementAt(p, end, false, length).data() != nullptr;
}

void InternalSubset::normalizeAttributes(XmlNode& element) const {
    if (!hasTokenizedAttributes_ || element.attributes.empty())
        return;
    std::string key = element.name;
    key += '\0';
    const std::size_t nameAt = key.size();
    for (XmlAttribute* attribute : element.attributes) {
        key.resize(nameAt);
        key += attribute->name;
        const auto found = attributeTypes_.find(key);
        if (found != attributeTypes_.end() && found->second)
            collapseSpaces(attribute->value);
    }
}

} // namespace detail
} // namespace tovelin
