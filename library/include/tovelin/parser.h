// Options and error report of a load, and the scanning functions the parser
// is built from. The loading operations themselves are members of XmlNode
// and XmlDocument (tree.h).
#ifndef TOVELIN_PARSER_H
#define TOVELIN_PARSER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tovelin/entity_table.h"

namespace tovelin {

class XmlNode;

/// The error recorded by a load.
enum class ParseError : std::int32_t {
    NoError = 0,          ///< nothing recorded
    ElementNotClosed = 1, ///< a '/' in a start tag not followed by '>'
    EndTagNotClosed = 2,  ///< an end-tag name followed by no space or '>'
    EndTagMismatch = 3,   ///< an end tag naming another element
    AttributeError = 4,   ///< an attribute name followed by no space or '='
};

/// One kind of content that loads passed over: how many times, and where the
/// first time.
struct Omission {
    std::size_t count = 0; ///< how many were passed over
    /// Where the first stands, inside the loaded text (so valid while that
    /// text lives); null while none.
    const char* firstPosition = nullptr;
};

/// What loads left out or altered without failing. Nothing here is an error and none of
/// it changes what a load returns or records as its error. Like the error
/// report it is never cleared by a load: counts add up over every load that
/// uses the record, and each firstPosition stays the first one recorded.
struct LoadReport {
    /// Runs of text after a child (or after a skipped end tag) that were not
    /// kept: neither taken as the value nor, under keepMixedText, as a Text
    /// node. Runs of white space only are not counted. The position is the
    /// run's first character that is not white space.
    Omission droppedText;
    /// End tags skipped under forceParse; the position is their '<'.
    Omission skippedEndTags;
    /// Elements still open when the text ended; each element counts once, and
    /// the position is the '<' of the outermost one's start tag.
    Omission unclosedElements;
    /// Text after what a load read, other than white space: after the top
    /// element for parseElement, after the trailing sections for
    /// parseDocument. Counted once per load; the position is its first
    /// character that is not white space.
    Omission trailingContent;
    /// Processing instructions that the tree does not hold as they stood:
    /// met inside an element (they go to the document's list, ahead of the
    /// top element, or are dropped without a document), or with data other
    /// than name="value" pairs whose values hold none of & < > " ' and no
    /// escape character. Under keepInstructionsAsWritten only an instruction
    /// whose target runs to the end of the text ("<?p" at its end) is
    /// counted. The position is their '<'.
    Omission alteredInstructions;
    /// Entity and character references that decoding kept as they stand:
    /// names the table has no row for, and character references that are
    /// not decoded (the option is off, or they name no character that is).
    /// Output writes their '&' as "&amp;", so they no longer read as
    /// references. Counted only in values that are decoded; the position is
    /// their '&'.
    Omission undecodedReferences;
    /// Start tags without a name (the '<' followed at once by white space,
    /// '>' or '/'), which a load discards with everything the element holds.
    /// The position is their '<'.
    Omission unnamedElements;
    /// Text before the top element's start tag, outside the sections ahead
    /// of it, other than white space (and a UTF-8 byte order mark at the
    /// start of the text): a load passes over it. Each run counts; the
    /// position is the run's first character that is not white space.
    Omission leadingText;

    /// Whether nothing at all was passed over.
    bool empty() const {
        return droppedText.count == 0 && skippedEndTags.count == 0 && unclosedElements.count == 0 &&
               trailingContent.count == 0 && alteredInstructions.count == 0 &&
               undecodedReferences.count == 0 && unnamedElements.count == 0 &&
               leadingText.count == 0;
    }
};

/// The settings of one load, followed by its error report. Only the first
/// error is recorded: once errorOccurred is set, later errors leave the report
/// as it is, in this load and in every later load that uses the record.
struct ParseOptions {
    /// Remove white space at both ends of attribute values and element text.
    bool trimValue = false;
    /// Replace entity references in attribute values and element text.
    bool decodeEntities = true;
    /// The table used for decoding; null turns decoding off. Not owned.
    const EntityTable* entities = &defaultEntityTable;
    /// Removed from stored values ("\'" keeps the quote); 0 means none.
    char escapeChar = '\\';
    /// Let a backslash hide the quote or '<' after it from the searches that
    /// find where an attribute value or an element's text ends, whatever
    /// escapeChar is. Standard XML has no escapes: false there, so that
    /// "C:\" ends where its quote stands.
    bool backslashHidesEnds = true;
    /// Skip mismatched end tags instead of failing the load.
    bool forceParse = false;
    /// Decode the character references "&#N;" and "&#xH;" too, wherever the
    /// entity table decodes (see EntityTable::decodeWithCharacterReferences).
    bool decodeCharacterReferences = false;
    /// Keep each run of text that follows a child as a node of kind Text,
    /// named "#TEXT", in document order among the children; the text before
    /// the first child stays the value. Off, an element keeps its first run
    /// that is not blank as its value and drops the later ones.
    bool keepMixedText = false;
    /// Keep each processing instruction where and as it is written. One met
    /// inside an element becomes a child of that element, in text order, as
    /// a comment does (even when no document is being loaded). One whose data
    /// its pseudo-attributes would not give back when written keeps the data
    /// in value instead, exactly as written from the first character after
    /// the white space that ends the target up to the "?>", and gets no
    /// attributes. Off, every instruction goes to the document's list (or is
    /// dropped without a document), its data read as pseudo-attributes.
    bool keepInstructionsAsWritten = false;
    /// Decode the references to the general entities that the internal
    /// subset of the text's document type declaration declares with a
    /// literal value ("<!ENTITY name 'text'>"), as XML reads them: the first
    /// declaration of a name holds, character references in the literal are
    /// decoded, and the table's references and the character references in
    /// what that gives are decoded where the entity is used. In attribute
    /// values read as XML reads them, its TABs and line breaks read as
    /// spaces; in element text read so, the line ends that the literal's
    /// character references give read as XML reads line ends. External entities are not read.
    /// The declarations in the literal of a parameter entity are read where the subset refers
    /// to it; no declaration is read after a reference to one whose text is not read (external,
    /// declared later, or referring to itself). A reference in an entity's text to another entity declared
    /// there stands for that entity's text, read in turn; an entity whose text refers to an entity
    /// not decoded itself (or that refers back to it) is not decoded; neither is any reference
    /// once the texts inserted by one load pass
    /// 1 MB plus eight times the size of its text. References not decoded stay as they stand, as
    /// unknown names do. A document type with the public identifier of XHTML 1.0, 1.1, Basic or
    /// Mobile, or of MathML 2.0, also declares the named references of HTML ("&nbsp;"), as browsers
    /// read such documents. The attributes that the subset declares of a type other than CDATA
    /// ("<!ATTLIST r a NMTOKENS #IMPLIED>") are read as XML reads them too: without spaces at
    /// either end of the value, and with one space for each run of them inside (declared defaults
    /// are not added). Applies where decodeEntities decodes. With keepMixedText and
    /// keepInstructionsAsWritten, an entity whose text holds markup (or refers to one that does)
    /// is read as content where element text refers to it, when that markup reads as content
    /// whole and without anything left out, nesting up to 64 such entities deep; otherwise
    /// (and in attribute values) its reference stays as it stands.
    bool expandDeclaredEntities = false;
    /// Read white space as standard XML does. In every value read (element
    /// and Text node text, attribute values, comments, CDATA sections,
    /// processing instructions, the document type), CR LF and a lone CR read
    /// as LF; in attribute values, each TAB, LF or CR then reads as a space.
    /// Both apply to the characters as written: character references are
    /// decoded afterwards and keep what they name ("&#10;" stays LF), and
    /// trimValue trims the result. The pseudo-attribute values of processing
    /// instructions have their line ends read and keep their TABs and LFs.
    /// TAB, LF and CR also end what a space ends: the names of attributes,
    /// end tags and instruction targets, and values without quotes; and the
    /// end tag of the top element is read up to its '>' ("</a\n>"). The
    /// "-->" that ends a comment is looked for after its "<!--", as XML
    /// reads it ("<!-->x-->" holds ">x", where the library's own reading
    /// takes "<!-->" for an empty comment).
    /// The text itself is never changed, so error positions still point
    /// into it as written.
    bool normalizeWhiteSpace = false;
    /// Read the text as HTML, the way browsers read it: line ends as LF,
    /// names in lower case, void and raw-text elements, implied end tags, the
    /// document type, comments and mixed text kept, the references of HTML
    /// decoded. The settings above other than decodeEntities do not apply,
    /// and no error is recorded.
    bool html = false;

    /// Set when an error is recorded; never cleared by a load.
    bool errorOccurred = false;
    /// Where the recorded error was found, inside the loaded text (so valid
    /// while that text lives); null while none was.
    const char* errorPosition = nullptr;
    /// Which error was recorded; NoError while none was.
    ParseError errorCode = ParseError::NoError;
    /// The message of the recorded error, such as "Element must be closed.";
    /// empty while none was.
    std::string errorMessage;

    /// What loads left out or altered without failing.
    LoadReport leftOut;
};

/// The process-wide options that callers without options of their own pass.
/// Its error report is shared by every load that uses it.
extern ParseOptions defaultParseOptions;

/// Fresh options that read standard XML, as far as the library reads it: no
/// escape character, character references decoded, mixed text kept as Text
/// nodes, processing instructions kept where and as they are written, the
/// entities of the document type's internal subset decoded, and white space
/// read as XML reads it. Load a whole document with
/// them (parseDocument), and write the tree with PrintOptions::standardXml.
ParseOptions standardXmlOptions();

// Scanning functions. A position points into a zero-terminated text; the end
// of text is the position of its terminator. An escape character of 0 means
// none. Reading left to right, an escape character escapes unless the
// character before it was itself an escaping escape character. A range
// [begin, end) lies inside one text, with begin at or before end.

/// The first position at or after p that is not white space (space, TAB,
/// LF, CR, VT or FF); null for null.
const char* skipSpaces(const char* p);

/// The first position holding ch, or the end of text; null for null. An
/// escape character hides itself and the character after it (but never the
/// terminator).
const char* findUnescaped(const char* p, char ch, char escape);

/// How many characters of [begin, end) remain once escaping escape
/// characters are removed; stops early at the end of text.
std::size_t unescapedLength(char escape, const char* begin, const char* end);

/// Writes the characters that unescapedLength counts to out, then a
/// terminator; writes only the terminator when begin is null.
void copyUnescaped(char* out, char escape, const char* begin, const char* end);

/// The first position whose character is in set, never an escaping escape
/// character, or the end of text; null for a null p. set is a zero-terminated
/// text; an empty or null set finds the end of text.
const char* findAnyOf(const char* p, const char* set, char escape);

/// 0 when the text at p, read with escaping escape characters skipped,
/// begins with the first length characters of pattern, letters A-Z matching
/// a-z (always so for a length of 0 or a null pattern, which counts as
/// empty); non-zero otherwise, and for a null p. A pattern that is not null
/// must hold length characters.
int matchNoCase(const char* p, const char* pattern, std::size_t length, char escape);

/// The first position at which matchNoCase gives 0, or the end of text;
/// null for a null p.
const char* findNoCase(const char* p, const char* pattern, std::size_t length, char escape);

/// Sets target from [begin, end): trimmed of white space first when trim is
/// set, then with escaping escape characters removed. An empty range, and a
/// range of white space only when trim is set, leave target unchanged.
void assignRange(const char* begin, const char* end, std::string& target, bool trim, char escape);

/// Reads the processing instructions, comments, CDATA sections and document
/// type declarations that stand at p (white space between them allowed) for
/// node, the node being loaded.
/// Inside an element (node's parent is not a document) reading stops after
/// the first section and sets stopAfterSection. Returns the position reached;
/// null for a null p.
const char* parseSections(XmlNode& node, bool& stopAfterSection, const char* p,
                          ParseOptions& options);

/// A place in a text, both counted from 1: lines at each LF (so a CR LF pair
/// ends one line), columns in bytes.
struct TextLocation {
    std::size_t line;   ///< 1 for the first line
    std::size_t column; ///< 1 for the first byte of a line
};

/// Where position stands in text; position must lie inside text or at its
/// terminator.
TextLocation locate(const char* text, const char* position);

} // namespace tovelin

#endif
