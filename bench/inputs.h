// The texts the benchmarks read: two real files that Debian installs, three
// generated documents of about 25 MB, and the growth shapes, each generated
// at any size.
#ifndef TOVELIN_BENCH_INPUTS_H
#define TOVELIN_BENCH_INPUTS_H

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

/// A named text to read.
struct Input {
    std::string name;
    std::string text; ///< empty when a real file is missing
    std::string note; ///< why the text is empty
};

/// The size of the generated documents.
constexpr std::size_t documentSize = 25u << 20;

/// The real files and the generated documents, in table order.
const std::vector<Input>& documents();

/// Many small elements with attributes and entity references.
std::string addressBook(std::size_t size);
/// Long runs of prose in few elements.
std::string textHeavy(std::size_t size);
/// Rows of empty elements that carry a dozen attributes each.
std::string attributeHeavy(std::size_t size);

/// One shape of input whose cost must grow linearly with its size.
struct Shape {
    const char* name;
    std::string (*generate)(std::size_t size);
    bool forceParse;     ///< read with mismatched end tags skipped
    bool asDocument;     ///< read with parseDocument rather than parseElement
    bool indentedOutput; ///< whether indented output is measured (its size
                         ///< grows with the square of the depth otherwise)
    bool html = false;   ///< read (and written) as HTML
};

/// The growth shapes, in table order.
const std::vector<Shape>& shapes();

} // namespace bench

#endif
