// Where the text of a tree goes: standard output or a file descriptor, with
// a failed write thrown as WriteFailed, and the message that reports it.
#ifndef TOVELIN_TOOLS_OUTPUT_SINK_H
#define TOVELIN_TOOLS_OUTPUT_SINK_H

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include <tovelin/text_output.h>
#include <tovelin/tree.h>

namespace tovelin::cli {

// Said when indented output did not fit in memory or on the disk.
extern const char oneLineHint[];

// A failed write of the output, with the errno of the failure.
struct WriteFailed {
    int error;
};

// Sends the output of a tree on, leaving out the line breaks that indented
// output puts before its first node.
class OutputSink : public XmlWriter {
public:
    explicit OutputSink(std::string_view lineBreak) : lineBreak_(lineBreak) {}

    void write(const char* data, std::size_t size) override;

    // Writes bytes as they are, around the tree's output.
    void writeRaw(std::string_view bytes) { send(bytes.data(), bytes.size()); }

protected:
    virtual void send(const char* data, std::size_t size) = 0;

private:
    std::string_view lineBreak_;
    bool atStart_ = true;
};

class StreamSink : public OutputSink {
public:
    StreamSink(std::ostream& out, std::string_view lineBreak) : OutputSink(lineBreak), out_(out) {}

protected:
    void send(const char* data, std::size_t size) override;

private:
    std::ostream& out_;
};

class FileSink : public OutputSink {
public:
    FileSink(int descriptor, std::string_view lineBreak)
        : OutputSink(lineBreak), descriptor_(descriptor) {}

protected:
    void send(const char* data, std::size_t size) override;

private:
    int descriptor_;
};

// Writes the branch at node with options, and a final line break (but
// after HTML that ends in the text of a plaintext element).
void writeTree(const XmlNode& node, PrintOptions& options, OutputSink& sink);

// Writes the whole output of one file to a sink, its final line break
// included.
using WriteOutput = std::function<void(OutputSink&)>;

// Says why the output could not be written; an indented output that filled
// the disk or the memory is told about --one-line.
void reportWriteFailure(std::ostream& err, const std::string& what, int error, bool indented);

} // namespace tovelin::cli

#endif
