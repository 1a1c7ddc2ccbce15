// Reading a whole file, or standard input, as UTF-8 text.
#ifndef TOVELIN_TOOLS_TEXT_INPUT_H
#define TOVELIN_TOOLS_TEXT_INPUT_H

#include <iosfwd>
#include <string>

#include "encoding.h"

namespace tovelin::cli {

// The name messages give path by: "<stdin>" for "-".
std::string displayName(const std::string& path);

// What a text is read as: standard XML holds only characters of XML text,
// the library's own reading takes the bytes as they come, and so does a page
// once its encoding is known.
enum class TextKind { StandardXml, Lenient, Page };

// Reads the text of path (standard input for "-") as UTF-8; as StandardXml,
// bytes that are not UTF-8 and characters that XML text may not hold are
// refused. Returns false once the reason has been written to err.
bool readText(const std::string& path, std::istream& in, TextKind kind, std::string& text,
              SourceEncoding& encoding, std::ostream& err);

} // namespace tovelin::cli

#endif
