// Settings for writing a tree back as text, and the interface through which
// the text goes out.
#ifndef TOVELIN_TEXT_OUTPUT_H
#define TOVELIN_TEXT_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tovelin/entity_table.h"

namespace tovelin {

/// How toText and writeTo write nodes and attributes.
struct PrintOptions {
    /// Write lineBreak and one indent per level before every node, and lay
    /// out elements that have children over several lines.
    bool newline = true;
    /// Pass attribute values and element values through entities->encode.
    bool encodeEntities = true;
    /// The quotation mark around attribute values.
    char quoteChar = '"';
    /// The table used for encoding; null writes values unchanged. Not owned.
    const EntityTable* entities = &defaultEntityTable;
    /// The current depth in levels of indentation. Output raises it while it
    /// writes the children of a laid-out element and restores it before it
    /// returns, or throws.
    std::int32_t tabBase = 0;
    /// The line break written before each node when newline is set. The
    /// text it points to is not owned and must outlive the output.
    std::string_view lineBreak = "\r\n";
    /// The indentation of one level, written tabBase times after each line
    /// break. Not owned, as lineBreak.
    std::string_view indent = "\t";
    /// Write HTML that browsers read back as the same page: void elements
    /// (br, img ...) as a start tag alone, other empty elements with an end
    /// tag, the text of script and style as it stands, and no line breaks or
    /// indentation inside pre, textarea and elements that hold text.
    bool html = false;
};

/// The process-wide options: indented with CR LF and TABs, encoded with
/// defaultEntityTable, double quotes.
extern PrintOptions defaultPrintOptions;

/// Receives text output piece by piece, in order: into a string, a file, a
/// socket. The library never hands it more than a few kilobytes at a time.
class XmlWriter {
public:
    virtual ~XmlWriter() = default;
    /// Takes the next size bytes of the output (size is never 0). May throw;
    /// the output then stops and the exception reaches the caller.
    virtual void write(const char* data, std::size_t size) = 0;
};

} // namespace tovelin

#endif
