// Messages about a load: FILE:LINE:COLUMN, what went wrong or was left out,
// and the line of text with a caret under the place.
#ifndef TOVELIN_TOOLS_LOAD_REPORT_H
#define TOVELIN_TOOLS_LOAD_REPORT_H

#include <iosfwd>
#include <string>

#include <tovelin/parser.h>

namespace tovelin::cli {

// Reports the error that options recorded, with its place when it has one.
void reportLoadError(std::ostream& err, const std::string& name, const std::string& text,
                     const ParseOptions& options);

// Reports the first thing, in text order, that a load left out, and says
// where; false when it left nothing out.
bool reportLeftOut(std::ostream& err, const std::string& name, const std::string& text,
                   const LoadReport& leftOut);

} // namespace tovelin::cli

#endif
