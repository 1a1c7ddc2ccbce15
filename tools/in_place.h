// Writing a tree in place of its file, through a temporary file that is
// renamed over it once the whole text is on disk.
#ifndef TOVELIN_TOOLS_IN_PLACE_H
#define TOVELIN_TOOLS_IN_PLACE_H

#include <iosfwd>
#include <string>

#include <tovelin/text_output.h>

#include "output_sink.h"

namespace tovelin::cli {

// Whether the file at path may be replaced by its new text: a regular file
// (not a pipe or a device, which would be read away), not standard input
// named through a link such as /dev/stdin, with no other name (hard link)
// that would keep the old text. Otherwise says why not to err.
// A missing file or a folder is left to the reading to report.
bool checkInPlaceTarget(const std::string& path, std::ostream& err);

// Writes the output that write gives, written with options, in place of
// the file at path, after a UTF-8 byte order mark when byteOrderMark is
// set. A file that the user may not write is refused. The new file keeps
// the old one's permissions, and its owner and group where the user may
// give them (an owner or group it could not keep is said to err). A failed
// write, or a signal that ends the program meanwhile, removes the new file.
// Returns false, with the file left as it was, once the reason has been
// written to err.
bool formatInPlace(const std::string& path, const WriteOutput& write, const PrintOptions& options,
                   bool byteOrderMark, std::ostream& err);

} // namespace tovelin::cli

#endif
