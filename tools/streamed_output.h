// Writing a file's tree without holding it whole: a first load keeps
// everything but the children of the top element, and a second load of the
// same text hands those children to the output one at a time.
#ifndef TOVELIN_TOOLS_STREAMED_OUTPUT_H
#define TOVELIN_TOOLS_STREAMED_OUTPUT_H

#include <functional>

#include <tovelin/text_output.h>
#include <tovelin/tree.h>

#include "output_sink.h"

namespace tovelin::cli {

// Takes the children of the top element in a first load, noting what the
// output needs to know before it writes the first of them, and drops them.
class ChildSurvey : public ChildHandler {
public:
    // The output will be written with options.
    explicit ChildSurvey(const PrintOptions& options) : options_(options) {}
    void take(XmlNode& child) override;

    bool any() const { return any_; }
    // Whether one of them is a text child, which makes the top element mixed.
    bool holdsText() const { return holdsText_; }

private:
    const PrintOptions& options_;
    bool any_ = false;
    bool holdsText_ = false;
};

// Loads the text again, handing the children of the top element to the
// handler given; the load gives what the first one gave.
using Reload = std::function<void(ChildHandler&)>;

// Writes tree (a document or the top element itself) to sink with options,
// and a final line break: the same text as writeTree of the whole tree.
// top is the tree's top element, whose children survey took; reload gives
// them again.
void writeStreamed(const XmlNode& tree, const XmlNode& top, const ChildSurvey& survey,
                   const Reload& reload, const PrintOptions& options, OutputSink& sink);

} // namespace tovelin::cli

#endif
