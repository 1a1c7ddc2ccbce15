// The HTML reading: a text read into a tree the way browsers read HTML, far
// enough that the elements, their attributes and their text come out as a
// browser's would for ordinary pages.
#ifndef TOVELIN_SRC_HTML_READER_H
#define TOVELIN_SRC_HTML_READER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tovelin/parser.h"
#include "tovelin/tree.h"

namespace tovelin {
namespace html {

/// Reads the first element of text, with everything in it, into node after
/// clearing it. Comments before it go to the node's parent (or document);
/// a document type goes to its document. Returns the position after the
/// element: after its end tag, or at the tag that implies its end, or the
/// end of text. Returns null when the text holds no start tag.
const char* readElement(XmlNode& node, const char* text, ParseOptions& options);

/// Reads the whole of text into document, appending to its children: the
/// document type, comments, elements and text that stands outside every
/// element. Returns the end of text.
const char* readDocument(XmlDocument& document, const char* text, ParseOptions& options);

/// Whether an element of that name (in any case) has no content and no end
/// tag in HTML: br, img, meta ...
bool isVoidElement(std::string_view name);

/// Whether the content of an element of that name (in any case) is read as
/// it stands, without references or markup: script, style ...
bool holdsRawText(std::string_view name);

/// Whether text, written as the text of a script and then "</script>", is
/// read back whole: no "</script" in it ends the script, since each stands
/// where "<!--" and then "<script" make it text.
bool scriptReadsWhole(const std::string& text);

/// Whether the content of an element of that name (in any case) runs to the
/// end of the text, end tags and all: plaintext.
bool runsToTheEnd(std::string_view name);

/// How the reading lists an element among the
/// formatting elements it may open again: as one of them (a, b, em ...), as
/// a marker that those listed before it stop at (td, th, caption,
/// template, applet, marquee, object), or not at all.
enum class Listing : std::uint8_t { None, Formatting, Marker };

/// How the reading lists an element of that name (in any case).
Listing listingOf(std::string_view name);

/// For each first byte, the lengths (one bit each) of the names, in either
/// case, that listingOf lists.
extern const std::array<std::uint16_t, 256> listedNameLengths;

/// A quick test, for output that asks listingOf of every element, that
/// passes each name it lists and few others.
inline bool mayBeListed(std::string_view name) {
    return !name.empty() && name.size() < 16 &&
           ((listedNameLengths[static_cast<unsigned char>(name[0])] >> name.size()) & 1) != 0;
}

/// Whether two formatting elements are alike to the reading, which keeps
/// no more than three alike since the last marker: the same name and the
/// same attributes in any order.
bool alikeFormatting(const XmlNode& a, const XmlNode& b);

/// How many formatting elements the reading lists at most after the last
/// marker; it forgets the earliest of them to make room. Browsers keep at
/// most three alike; elements that differ in their attributes could
/// otherwise make every operation on the list, and every reopening, cost as
/// much as the whole page so far.
constexpr std::size_t formattingReach = 64;

/// Whether a line break right after the start tag of an element of that
/// name (in any case) is dropped when it is read: pre, listing, textarea.
bool dropsFirstLineBreak(std::string_view name);

/// Whether white space added between the children of node, an element or
/// document, would change the page: true when it holds text, or an element
/// that is not a block (a word's element, where the space would stand
/// between words), and for pre, textarea, listing and the raw-text
/// elements, whose text counts as written.
bool keepsChildrenAsWritten(const XmlNode& node);
/// Whether child, held by an element or document, makes it one that
/// keepsChildrenAsWritten: text, a CDATA section, or an element that is
/// not a block.
bool keepsHolderAsWritten(const XmlNode& child);

/// Whether node is a noscript that the reading would take for one of the
/// head, where it stands: in a document or its html, after nodes that each
/// leave the head open (as headOpen tells).
bool standsAsNoscriptOfHead(const XmlNode& node, bool headOpen);
/// Whether node standsAsNoscriptOfHead while it holds more than such a
/// noscript holds (text, or an element other than link, meta, style ...):
/// written after "</head>", it is read back as a noscript of the body.
bool holdsMoreThanNoscriptOfHead(const XmlNode& node, bool headOpen);
/// Whether node, a child of a document or an html element, leaves the
/// reading in the head for a noscript after it: an element of the head
/// (but head itself), blank text, a comment or the document type.
bool leavesHeadOpen(const XmlNode& node);
/// Whether each node before node in its parent's list leavesHeadOpen.
bool headOpenBefore(const XmlNode& node);

/// An element or document that output has opened to take its children one
/// at a time, with whether an svg or math element stands at or above it.
struct ForeignScope {
    const XmlNode* node;
    bool foreign;
};

/// Whether an svg or math element stands above node, as HTML output asks
/// of void elements. What it finds of each node passed is kept, for this
/// thread, until forgetForeignContent, so that the void elements of a deep
/// branch do not each walk up to its top; output forgets it before each
/// branch it writes, since nodes may move or go between writes. The walk
/// stops at scope's node when it meets it (null: no scope), which answers
/// for what stands above it: a tree written a node at a time is then not
/// walked up to its top for each node.
bool standsInForeignContent(const XmlNode& node, const ForeignScope* scope = nullptr);
/// Whether node, written as HTML, is read back as an element of svg or math:
/// one stands above it, and no element of theirs that holds HTML
/// (foreignObject, mi ...) stands between them. Its text is then no raw
/// text, and a line break after its start tag is not dropped.
bool readsAsForeign(const XmlNode& node, const ForeignScope* scope = nullptr);
/// The scope of node, opened inside outer (null when none is open).
ForeignScope foreignScopeOf(const XmlNode& node, const ForeignScope* outer);
void forgetForeignContent();

} // namespace html
} // namespace tovelin

#endif
