// Writing a page as a program writes one too large to hold, for the checks
// that this gives the text of the whole tree.
#ifndef TOVELIN_FUZZ_HANDED_OVER_H
#define TOVELIN_FUZZ_HANDED_OVER_H

#include <string>

#include <tovelin/tovelin.h>

namespace tovelin::fuzz {

namespace handed_over {

// Collects what a writer is handed.
class StringWriter : public XmlWriter {
public:
    std::string text;
    void write(const char* data, std::size_t size) override { text.append(data, size); }
};

// Writes each child handed over to the stream writer.
class ChildWriter : public ChildHandler {
public:
    explicit ChildWriter(XmlStreamWriter& out) : out_(out) {}
    void take(XmlNode& child) override { out_.writeNode(child); }

private:
    XmlStreamWriter& out_;
};

// Notes whether a child handed over makes the top element mixed.
class TextSurvey : public ChildHandler {
public:
    explicit TextSurvey(const PrintOptions& options) : options_(options) {}
    void take(XmlNode& child) override { holdsText = holdsText || isTextChild(child, options_); }
    bool holdsText = false;

private:
    const PrintOptions& options_;
};

} // namespace handed_over

// The text of a document read from text with reading and written with
// print, when a first load finds what the top element holds and a second
// hands its children straight to a stream writer: the top element's list is
// empty while they are written, and those before each child are gone.
inline std::string writtenAsHandedOver(const char* text, const ParseOptions& reading,
                                       const PrintOptions& print) {
    ParseOptions options = reading;
    XmlDocument shell;
    handed_over::TextSurvey survey(print);
    shell.parseDocument(text, &options, survey);
    handed_over::StringWriter written;
    XmlStreamWriter out(written, print);
    const XmlNode* top = shell.topElement();
    out.openElement(shell, false);
    for (const XmlNode* child : shell.children) {
        if (child != top) {
            out.writeNode(*child);
            continue;
        }
        out.openElement(*child, survey.holdsText);
        options = reading;
        XmlDocument again;
        handed_over::ChildWriter writer(out);
        again.parseDocument(text, &options, writer);
        out.closeElement();
    }
    out.closeElement();
    return written.text;
}

} // namespace tovelin::fuzz

#endif
