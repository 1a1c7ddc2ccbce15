// The tovelin command-line program, as a function that tests can call.
#ifndef TOVELIN_TOOLS_CLI_H
#define TOVELIN_TOOLS_CLI_H

#include <iosfwd>
#include <string>
#include <vector>

namespace tovelin::cli {

/// Runs the program on args (the arguments after the program's name), reading
/// "-" from in, writing XML to out as it is produced and every message to err.
/// Returns the exit status: 0 success, 1 a load that failed (or, in place, was
/// not clean) or a node that is not there, 2 a bad argument, an input that
/// cannot be read as text or an output that cannot be written; with several
/// files, the highest of theirs.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

} // namespace tovelin::cli

#endif
