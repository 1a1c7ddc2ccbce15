// Where the text of a tree goes: standard output or a file descriptor, with
// a failed write thrown as WriteFailed, and the message that reports it.
#include "output_sink.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include <unistd.h>

namespace tovelin::cli {

const char oneLineHint[] = "; indented text can be far larger than its file (its indentation"
                           " grows with the square of the depth), and --one-line writes it"
                           " without indentation";

void OutputSink::write(const char* data, std::size_t size) {
    while (atStart_ && size >= lineBreak_.size() &&
           std::string_view(data, lineBreak_.size()) == lineBreak_) {
        data += lineBreak_.size();
        size -= lineBreak_.size();
    }
    if (size == 0)
        return;
    atStart_ = false;
    send(data, size);
}

void StreamSink::send(const char* data, std::size_t size) {
    errno = 0;
    out_.write(data, static_cast<std::streamsize>(size));
    if (!out_)
        throw WriteFailed{errno};
}

void FileSink::send(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw WriteFailed{written < 0 ? errno : EIO};
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

namespace {

// Whether the output of a page's branch ends in the text of a plaintext
// element. That text runs to the end of the page, so the reading puts
// nothing after it: the element is one of the last children down from node.
bool endsInPlaintext(const XmlNode& node) {
    for (const XmlNode* last = &node;; last = last->children.back()) {
        if (last->name == "plaintext")
            return true;
        if (last->children.empty())
            return false;
    }
}

} // namespace

void writeTree(const XmlNode& node, PrintOptions& options, OutputSink& sink) {
    node.writeTo(sink, options);
    // A line break after the text of plaintext would join it.
    if (!(options.html && endsInPlaintext(node)))
        sink.writeRaw(options.lineBreak);
}

void reportWriteFailure(std::ostream& err, const std::string& what, int error, bool indented) {
    err << "tovelin: cannot write " << what << ": "
        << (error ? std::strerror(error) : "write error");
    if (indented && (error == ENOSPC || error == EFBIG))
        err << oneLineHint;
    err << '\n';
}

} // namespace tovelin::cli
