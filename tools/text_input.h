// Reading a whole file, or standard input, as UTF-8 text.
#ifndef TOVELIN_TOOLS_TEXT_INPUT_H
#define TOVELIN_TOOLS_TEXT_INPUT_H

#include <iosfwd>
#include <string>

#include "encoding.h"

namespace tovelin::cli {

// The name messages give path by: "<stdin>" for "-".
std::string displayName(const std::string& path);

// Reads the text of path (standard input for "-") as UTF-8; with
// xmlCharactersOnly, bytes that are not UTF-8 and characters that XML text
// may not hold are refused. Returns false once the reason has been written
// to err.
bool readText(const std::string& path, std::istream& in, bool xmlCharactersOnly, std::string& text,
              SourceEncoding& encoding, std::ostream& err);

} // namespace tovelin::cli

#endif
