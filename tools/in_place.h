// Writing a tree in place of its file, through a temporary file that is
// renamed over it once the whole text is on disk.
#ifndef TOVELIN_TOOLS_IN_PLACE_H
#define TOVELIN_TOOLS_IN_PLACE_H

#include <iosfwd>
#include <string>

#include <tovelin/text_output.h>

#include "output_sink.h"

namespace tovelin::cli {

// Writes the output that write gives, written with options, in place of
// the file at path, after a UTF-8 byte order mark when utf8ByteOrderMark is
// set. The new file keeps the old one's permissions (and its owner where
// allowed). Returns false, with the file left as it was, once the reason has
// been written to err.
bool formatInPlace(const std::string& path, const WriteOutput& write, const PrintOptions& options,
                   bool utf8ByteOrderMark, std::ostream& err);

} // namespace tovelin::cli

#endif
