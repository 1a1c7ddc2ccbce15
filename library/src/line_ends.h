// Line ends as XML and HTML readers read them.
#ifndef TOVELIN_SRC_LINE_ENDS_H
#define TOVELIN_SRC_LINE_ENDS_H

#include <cstddef>
#include <string>

namespace tovelin {

// Makes each CR LF pair and each lone CR of text one LF, in place.
inline void readLineEnds(std::string& text) {
    std::size_t kept = text.find('\r');
    if (kept == std::string::npos)
        return;
    for (std::size_t i = kept; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            c = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        text[kept++] = c;
    }
    text.resize(kept);
}

} // namespace tovelin

#endif
