// Writing a file's tree without holding it whole: a first load keeps
// everything but the children of the top element, and a second load of the
// same text hands those children to the output one at a time.
#include "streamed_output.h"

namespace tovelin::cli {
namespace {

// Writes each child of the top element as the second load hands it over.
class ChildWriter : public ChildHandler {
public:
    explicit ChildWriter(XmlStreamWriter& out) : out_(out) {}
    void take(XmlNode& child) override { out_.writeNode(child); }

private:
    XmlStreamWriter& out_;
};

void writeTopElement(XmlStreamWriter& out, const XmlNode& top, const ChildSurvey& survey,
                     const Reload& reload) {
    out.openElement(top, survey.holdsText());
    if (survey.any()) {
        ChildWriter children(out);
        reload(children);
    }
    out.closeElement();
}

} // namespace

void ChildSurvey::take(XmlNode& child) {
    any_ = true;
    holdsText_ = holdsText_ || isTextChild(child, options_);
}

void writeStreamed(const XmlNode& tree, const XmlNode& top, const ChildSurvey& survey,
                   const Reload& reload, const PrintOptions& options, OutputSink& sink) {
    XmlStreamWriter out(sink, options);
    if (&tree == &top) {
        writeTopElement(out, top, survey, reload);
    } else {
        // The document: the nodes around the top element are held whole.
        out.openElement(tree, false);
        for (const XmlNode* child : tree.children) {
            if (child == &top)
                writeTopElement(out, top, survey, reload);
            else
                out.writeNode(*child);
        }
        out.closeElement();
    }
    sink.writeRaw(options.lineBreak);
}

} // namespace tovelin::cli
