// The checks behind the fuzz targets. Each takes one input as libFuzzer hands
// it over and aborts with a message when the library breaks a promise, so the
// same code serves the fuzzers and the test that replays their findings.
#ifndef TOVELIN_FUZZ_FUZZ_CASES_H
#define TOVELIN_FUZZ_FUZZ_CASES_H

#include <cstddef>
#include <cstdint>

namespace tovelin::fuzz {

/// The number of leading bytes that checkParseInput reads as options.
inline constexpr std::size_t parseHeaderSize = 4;

/// Reads options from the first bytes of data, then loads the rest with
/// parseElement and parseDocument and prints, copies, searches and edits the
/// trees.
void checkParseInput(const std::uint8_t* data, std::size_t size);

/// Runs the tree operations that the bytes of data choose, with arguments
/// picked from the trees (null and the document included), and checks the
/// trees after every step.
void checkEditInput(const std::uint8_t* data, std::size_t size);

/// Reads a table choice and two buffer lengths from the first bytes of data
/// and converts the rest with the entity table operations.
void checkEntityInput(const std::uint8_t* data, std::size_t size);

/// Loads all of data with the HTML reading, as a document and as one
/// element, and checks the trees and their HTML output.
void checkHtmlInput(const std::uint8_t* data, std::size_t size);

/// The number of leading bytes that checkCliInput reads as the command and
/// its options.
inline constexpr std::size_t cliHeaderSize = 2;

/// Runs the tovelin program on the rest of data as its standard input, with
/// the command and options that the first bytes choose, and checks its exit
/// status, messages and output.
void checkCliInput(const std::uint8_t* data, std::size_t size);

} // namespace tovelin::fuzz

#endif
