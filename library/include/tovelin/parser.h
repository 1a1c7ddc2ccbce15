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
    /// Skip mismatched end tags instead of failing the load.
    bool forceParse = false;
    /// Read the text as HTML, the way browsers read it: names in lower case,
    /// void and raw-text elements, implied end tags, the document type,
    /// comments and mixed text kept, the references of HTML decoded. The
    /// settings above other than decodeEntities do not apply, and no error
    /// is recorded.
    bool html = false;

    /// Set when an error is recorded; never cleared by a load.
    bool errorOccurred = false;
    /// Where the recorded error was found, inside the loaded text.
    const char* errorPosition = nullptr;
    /// Which error was recorded; NoError while none was.
    ParseError errorCode = ParseError::NoError;
    /// The message of the recorded error, such as "Element must be closed.";
    /// empty while none was.
    std::string errorMessage;
};

/// The process-wide options that callers without options of their own pass.
/// Its error report is shared by every load that uses it.
extern ParseOptions defaultParseOptions;

// Scanning functions. A position points into a zero-terminated text; the end
// of text is the position of its terminator. An escape character of 0 means
// none. Reading left to right, an escape character escapes unless the
// character before it was itself an escaping escape character.

/// The first position at or after p that is not white space; null for null.
const char* skipSpaces(const char* p);

/// The first position holding ch, or the end of text. An escape character
/// hides itself and the character after it (but never the terminator).
const char* findUnescaped(const char* p, char ch, char escape);

/// How many characters of [begin, end) remain once escaping escape
/// characters are removed; stops early at the end of text.
std::size_t unescapedLength(char escape, const char* begin, const char* end);

/// Writes the characters that unescapedLength counts to out, then a
/// terminator; writes only the terminator when begin is null.
void copyUnescaped(char* out, char escape, const char* begin, const char* end);

/// The first position whose character is in set, never an escaping escape
/// character, or the end of text; null for null.
const char* findAnyOf(const char* p, const char* set, char escape);

/// 0 when the text at p, read with escaping escape characters skipped,
/// begins with the first length characters of pattern, letters A-Z matching
/// a-z; non-zero otherwise.
int matchNoCase(const char* p, const char* pattern, std::size_t length, char escape);

/// The first position at which matchNoCase gives 0, or the end of text;
/// null for null.
const char* findNoCase(const char* p, const char* pattern, std::size_t length, char escape);

/// Sets target from [begin, end): trimmed of white space first when trim is
/// set, then with escaping escape characters removed. An empty range leaves
/// target unchanged.
void assignRange(const char* begin, const char* end, std::string& target, bool trim, char escape);

/// Reads the processing instructions, comments and CDATA sections that stand
/// at p (white space between them allowed) for node, the node being loaded.
/// Inside an element (node's parent is not a document) reading stops after
/// the first section and sets stopAfterSection. Returns the position reached.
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
