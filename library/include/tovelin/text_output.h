// Settings for writing a tree back as text, and the interface through which
// the text goes out.
#ifndef TOVELIN_TEXT_OUTPUT_H
#define TOVELIN_TEXT_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tovelin/entity_table.h"

namespace tovelin {

class XmlNode;

/// How toText and writeTo write nodes and attributes.
struct PrintOptions {
    /// Write lineBreak and one indent per level before every node, and lay
    /// out elements that have children over several lines; one that holds a
    /// text child (isTextChild) goes on one line, nothing added inside it.
    bool newline = true;
    /// Pass attribute values and element values through entities->encode.
    bool encodeEntities = true;
    /// The quotation mark around attribute values, any byte, written as it
    /// is. Readers, the library's among them, take only '"' and '\'' for
    /// one: with any other byte a value reads back as one without quotes,
    /// the byte at both ends and cut at its first space, and standard XML
    /// refuses it. A value holding the mark is safe only when encoding
    /// gives it a reference (the default table has rows for both quotes);
    /// written as it stands, it ends the value early for a reader.
    char quoteChar = '"';
    /// The table used for encoding; null writes values unchanged. Not owned.
    const EntityTable* entities = &defaultEntityTable;
    /// The current depth in levels of indentation. Output raises it while it
    /// writes the children of a laid-out element and restores it before it
    /// returns, or throws. A depth below 1 writes no indentation.
    std::int32_t tabBase = 0;
    /// The line break written before each node when newline is set. The
    /// text it points to is not owned and must outlive the output.
    std::string_view lineBreak = "\r\n";
    /// The indentation of one level, written tabBase times after each line
    /// break. Not owned, as lineBreak.
    std::string_view indent = "\t";
    /// Write HTML that browsers read back as the same page: void elements
    /// (br, img ...) as a start tag alone, other empty elements with an end
    /// tag, the text of script and style as it stands (value and Text
    /// children alike), and no line breaks or indentation inside pre,
    /// textarea and elements that hold text. A pre, listing or textarea whose
    /// text (its value, or else its first Text children) begins with a LF
    /// gets one more, which the reading drops. Texts that HTML cannot hold as
    /// they stand are written so that the page keeps its structure: a CR LF
    /// pair or a lone CR in raw text or a comment as one line break (as
    /// browsers read it); a comment that would end early (holding "-->" or
    /// "--!>", beginning with ">" or "->", ending in "<!-") with a space
    /// where it would end; and an end tag of a raw-text element in its own
    /// text with a backslash after its '<' ("<\/script>").
    bool html = false;
    /// Write standard XML that a conforming reader reads back as the tree
    /// that the standard reading gave (ParseOptions keepMixedText,
    /// keepInstructionsAsWritten, decodeCharacterReferences and
    /// normalizeWhiteSpace). An element's value is then the text before its
    /// first child: it is written before the children, and an element that
    /// holds text (a value and children, or a Text or CDATA child), or whose
    /// xml:space attribute is "preserve", gets no line breaks or indentation
    /// inside it. A document written from the top
    /// begins with its first node, with no line break before it, since a
    /// reader takes an XML declaration only at the very start of the text.
    /// When values are encoded, white space that such a reader would change
    /// is written so that it reads back as it is: a CR in text, and a TAB, LF
    /// or CR in an attribute value, as a character reference; and when
    /// lineBreak is CR LF or CR, a LF in text, comments, CDATA sections and
    /// the document type as lineBreak, so that all lines end alike; and a
    /// '>' in text as "&gt;" when the table has no row for it, since XML text
    /// may not hold "]]>". In comments, the document type and instruction
    /// data, where no reference is read, a CR LF or lone CR goes out as one
    /// line break too. A "]]>"
    /// in a CDATA section is split across two sections, and when values are
    /// encoded a CR in one ends it and goes out as "&#13;" before the next,
    /// which a reader joins to the same text. A processing instruction
    /// without attributes is written with its value as its data (as it
    /// stands: a "?>" in it would end the instruction early); the values of
    /// its attributes go out as they stand too, since a reader decodes no
    /// reference in the data, except one holding "?>", which is encoded. Off,
    /// a value follows the children, unless a Text node is among them (the
    /// element is then written on one line, value first), and white space is
    /// written as it stands. Not used for html.
    bool standardXml = false;
};

/// Whether child makes the element holding it one of mixed text, which
/// writeTo writes on one line with its value first: a Text node; with
/// standardXml a CDATA section too; and with html a CDATA section or an
/// element that is not a block (a, b, span ...), beside which a line break
/// would read as a space.
bool isTextChild(const XmlNode& child, const PrintOptions& options);

/// The process-wide options: indented with CR LF and TABs, encoded with
/// defaultEntityTable, double quotes.
extern PrintOptions defaultPrintOptions;

/// Receives text output piece by piece, in order: into a string, a file, a
/// socket. The library never hands it more than 16 KB at a time.
class XmlWriter {
public:
    virtual ~XmlWriter() = default;
    /// Takes the next size bytes of the output (size is never 0). May throw;
    /// the output then stops and the exception reaches the caller.
    virtual void write(const char* data, std::size_t size) = 0;
};

/// Writes a tree a part at a time, for one too large to hold whole: complete
/// nodes go out whole through writeNode, while an element or a document
/// opened with openElement takes its children one by one, as the caller gets
/// them, until closeElement. The text is byte for byte what writeTo gives
/// for the whole tree, and reaches the writer in pieces of at most 16 KB.
///
///     XmlStreamWriter out(writer, options);
///     out.openElement(top, false);  // top: name, attributes and value
///     for (each child read)
///         out.writeNode(child);
///     out.closeElement();            // the whole text has been written
class XmlStreamWriter {
public:
    /// Writes to writer with options, starting at the depth options.tabBase.
    /// Both must outlive the stream writer; options is only read.
    XmlStreamWriter(XmlWriter& writer, const PrintOptions& options);
    ~XmlStreamWriter();
    XmlStreamWriter(const XmlStreamWriter&) = delete;
    XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

    /// Writes node with its whole branch as the next child of the open
    /// element, or at the starting depth when none is open.
    void writeNode(const XmlNode& node);
    /// Opens element, an element or a document, as the next child of the
    /// open element. Its children follow through writeNode and openElement;
    /// its own list is not read. holdsText tells whether one of them is a
    /// text child (isTextChild), as writeTo would find. Under html, a
    /// noscript opened so with an empty list, where the reading would take
    /// it for one of the head, goes after "</head>", as writeTo writes one
    /// that holds more than link, meta and style: read back, it holds the
    /// same.
    /// The element's name, attributes and value are read until it is
    /// closed, so it must stay alive and unchanged until then. A node of
    /// another kind is written whole, as writeNode writes it, and the
    /// children given for it are not written, as writeTo writes none.
    void openElement(const XmlNode& element, bool holdsText);
    /// Ends the innermost open element, as writeTo ends one with the
    /// children given; does nothing when none is open. Once nothing is
    /// open, the whole text has gone to the writer.
    void closeElement();
    /// Hands what is buffered to the writer. Done by itself each time a
    /// call leaves nothing open; what an abandoned stream writer still
    /// holds is dropped.
    void flush();

private:
    struct Opened;
    struct Walk;

    bool readyForChild();
    void flushWhenDone();

    std::unique_ptr<Walk> walk_; // the output buffer and the tree walk
    std::vector<Opened> opened_; // the opened elements, innermost last
};

} // namespace tovelin

#endif
