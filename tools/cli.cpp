// The commands of the tovelin program: reading the whole input, loading it
// with the options the arguments ask for, and reporting a failed load with its
// line, column and a caret under the place.
#include "cli.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <tovelin/tovelin.h>

#ifndef TOVELIN_VERSION
#define TOVELIN_VERSION "unknown"
#endif

namespace tovelin::cli {
namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailed = 1;
constexpr int exitTrouble = 2;

const char usageLine[] = "usage: tovelin (format | check | find NAME) [OPTIONS] FILE\n";

const char helpText[] =
    "usage: tovelin (format | check | find NAME) [OPTIONS] FILE\n"
    "\n"
    "Reads an XML file (standard input when FILE is -) with the Tovelin library.\n"
    "\n"
    "Commands:\n"
    "  format FILE      write the tree indented (lines end in CR LF)\n"
    "  check FILE       say nothing when the file loads; otherwise print\n"
    "                   FILE:LINE:COLUMN: message (ErrorName) and the line\n"
    "  find NAME FILE   write the first node named NAME below the top element\n"
    "\n"
    "Reading options:\n"
    "  --document       load a document: keep the processing instructions,\n"
    "                   comments and CDATA sections around the top element\n"
    "  --trim           trim white space at both ends of values and text\n"
    "  --force          skip end tags that do not match the open element\n"
    "  --no-escape      keep backslashes in values instead of removing them\n"
    "Writing options:\n"
    "  --one-line       write the tree on one line\n"
    "  --quote=CHAR     put CHAR around attribute values (default \")\n"
    "  --no-encode      write values without entity references\n"
    "\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success; 1 the load failed\n"
    "or there is no such node; 2 a bad argument, or an input that cannot be\n"
    "read as text (missing, a directory, unreadable, holding a NUL byte).\n";

enum class Command { Format, Check, Find };

// What the arguments ask for.
struct Request {
    Command command = Command::Format;
    std::string nodeName; // the NAME of find
    std::string path;     // "-" for standard input
    bool document = false;
    ParseOptions parseOptions;
    PrintOptions printOptions;
};

enum class Parsed { Run, Help, Version, Bad };

// Fills request from args. On Bad, the reason has been written to err.
Parsed parseArguments(const std::vector<std::string>& args, Request& request, std::ostream& err) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            return Parsed::Help;
        } else if (arg == "--version") {
            return Parsed::Version;
        } else if (arg == "--document") {
            request.document = true;
        } else if (arg == "--trim") {
            request.parseOptions.trimValue = true;
        } else if (arg == "--force") {
            request.parseOptions.forceParse = true;
        } else if (arg == "--no-escape") {
            request.parseOptions.escapeChar = 0;
        } else if (arg == "--one-line") {
            request.printOptions.newline = false;
        } else if (arg == "--no-encode") {
            request.printOptions.encodeEntities = false;
        } else if (arg == "--quote" || arg.rfind("--quote=", 0) == 0) {
            if (arg.size() != 9) {
                err << "tovelin: --quote takes one character, as in --quote=\"'\"\n";
                return Parsed::Bad;
            }
            request.printOptions.quoteChar = arg[8];
        } else {
            err << "tovelin: unknown option '" << arg << "'\n";
            return Parsed::Bad;
        }
    }

    if (operands.empty()) {
        err << "tovelin: no command given\n";
        return Parsed::Bad;
    }
    const std::string& command = operands[0];
    std::size_t needed = 2;
    if (command == "format") {
        request.command = Command::Format;
    } else if (command == "check") {
        request.command = Command::Check;
    } else if (command == "find") {
        request.command = Command::Find;
        needed = 3;
    } else {
        err << "tovelin: unknown command '" << command << "'\n";
        return Parsed::Bad;
    }
    if (operands.size() < needed) {
        err << "tovelin: " << command
            << (needed == 3 ? " needs a NAME and a FILE\n" : " needs a FILE\n");
        return Parsed::Bad;
    }
    if (operands.size() > needed) {
        err << "tovelin: unexpected argument '" << operands[needed] << "'\n";
        return Parsed::Bad;
    }
    if (needed == 3) {
        request.nodeName = operands[1];
    }
    request.path = operands[needed - 1];
    return Parsed::Run;
}

std::string displayName(const std::string& path) {
    return path == "-" ? "<stdin>" : path;
}

// Appends the rest of a stream to text in large chunks; false on a read error.
bool readStream(std::istream& in, std::string& text) {
    constexpr std::size_t chunk = 1 << 16;
    std::size_t used = text.size();
    while (in) {
        text.resize(used + chunk); // grows the capacity geometrically
        in.read(&text[used], static_cast<std::streamsize>(chunk));
        used += static_cast<std::size_t>(in.gcount());
    }
    text.resize(used);
    return !in.bad();
}

// Reads the whole file at path into text. On failure problem says why.
bool readFile(const std::string& path, std::string& text, std::string& problem) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) {
        problem = "'" + path + "' is a directory, not a file";
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        problem = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }

    // A regular file is read with one call into a string of its size; a pipe
    // or a device, or whatever a file gained since its size was taken, is
    // appended in chunks.
    std::size_t used = 0;
    if (fs::is_regular_file(path, ignored)) {
        const std::uintmax_t size = fs::file_size(path, ignored);
        if (!ignored && size > 0) {
            text.resize(static_cast<std::size_t>(size));
            used = std::fread(&text[0], 1, text.size(), file.get());
            text.resize(used);
        }
    }
    char chunk[1 << 14];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
        text.append(chunk, got);
    }
    if (std::ferror(file.get())) {
        problem = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

const char* errorName(ParseError code) {
    switch (code) {
    case ParseError::NoError:
        return "NoError";
    case ParseError::ElementNotClosed:
        return "ElementNotClosed";
    case ParseError::EndTagNotClosed:
        return "EndTagNotClosed";
    case ParseError::EndTagMismatch:
        return "EndTagMismatch";
    case ParseError::AttributeError:
        return "AttributeError";
    }
    return "UnknownError";
}

bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Writes the line of text that holds position, and under it a caret at the
// position. A long line is cut to some context on either side, marked "...".
void showLine(std::ostream& err, const std::string& text, const char* position) {
    constexpr std::size_t context = 60;
    const char* const textBegin = text.c_str();
    const std::size_t offset = static_cast<std::size_t>(position - textBegin);

    const std::size_t lineStart = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;
    std::size_t lineEnd = text.find('\n', offset);
    if (lineEnd == std::string::npos) {
        lineEnd = text.size();
    }
    if (lineEnd > lineStart && text[lineEnd - 1] == '\r') {
        --lineEnd; // a CR LF line is shown without its CR
    }

    const char* from = textBegin + lineStart;
    const char* to = textBegin + lineEnd;
    const bool cutFront = static_cast<std::size_t>(position - from) > context;
    const bool cutBack = to > position && static_cast<std::size_t>(to - position) > context;
    if (cutFront) {
        from = position - context;
        while (from < position && isUtf8Continuation(*from)) {
            ++from;
        }
    }
    if (cutBack) {
        to = position + context;
        while (to > position && isUtf8Continuation(*to)) {
            --to;
        }
    }

    std::string caret = cutFront ? "   " : "";
    for (const char* p = from; p < position; ++p) {
        if (*p == '\t') {
            caret += '\t';
        } else if (!isUtf8Continuation(*p)) {
            caret += ' ';
        }
    }
    caret += '^';

    err << (cutFront ? "..." : "");
    err.write(from, to - from);
    err << (cutBack ? "...\n" : "\n") << caret << '\n';
}

void reportLoadError(std::ostream& err, const std::string& name, const std::string& text,
                     const ParseOptions& options) {
    const char* position = options.errorPosition;
    err << name;
    if (position) {
        const TextLocation at = locate(text.c_str(), position);
        err << ':' << at.line << ':' << at.column;
    }
    err << ": " << options.errorMessage << " (" << errorName(options.errorCode) << ")\n";
    if (position) {
        showLine(err, text, position);
    }
}

// Loads text into node, or into document with --document. Returns the top
// element, or null once the failure has been reported to err.
const XmlNode* load(const std::string& text, Request& request, const std::string& name,
                    XmlNode& node, XmlDocument& document, std::ostream& err) {
    ParseOptions& options = request.parseOptions;
    const char* end = nullptr;
    const XmlNode* top = nullptr;
    if (request.document) {
        end = document.parseDocument(text.c_str(), &options);
        top = end ? document.topElement() : nullptr;
    } else {
        end = node.parseElement(text.c_str(), options);
        top = end ? &node : nullptr;
    }
    if (!end) {
        if (options.errorOccurred) {
            reportLoadError(err, name, text, options);
        } else {
            err << name << ": the load failed without recording an error: the text holds no"
                << " element, ends inside a start tag, or ends in text that an open element"
                << " cannot take\n";
        }
        return nullptr;
    }
    if (!top || top->name.empty()) {
        err << name << ": no element was read: an end tag, or a start tag without a name,"
            << " stands where the top element should\n";
        return nullptr;
    }
    return top;
}

// Writes a node's text without the line break that indented output puts
// before its first node, and ends it with a line break.
void writeText(std::ostream& out, const std::string& text, bool newline) {
    std::size_t start = 0;
    while (text.compare(start, 2, "\r\n") == 0) {
        start += 2;
    }
    out.write(text.data() + start, static_cast<std::streamsize>(text.size() - start));
    out << (newline ? "\r\n" : "\n");
}

int runRequest(Request& request, std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string name = displayName(request.path);
    std::string text;
    if (request.path == "-") {
        if (!readStream(in, text)) {
            err << "tovelin: cannot read standard input\n";
            return exitTrouble;
        }
    } else {
        std::string problem;
        if (!readFile(request.path, text, problem)) {
            err << "tovelin: " << problem << '\n';
            return exitTrouble;
        }
    }
    if (const void* nul = std::memchr(text.data(), 0, text.size())) {
        const TextLocation at = locate(text.c_str(), static_cast<const char*>(nul));
        err << name << ':' << at.line << ':' << at.column
            << ": the text holds a NUL byte, so it is not XML text\n";
        return exitTrouble;
    }

    XmlNode node;
    XmlDocument document;
    const XmlNode* top = load(text, request, name, node, document, err);
    if (!top) {
        return exitFailed;
    }
    PrintOptions& print = request.printOptions;
    switch (request.command) {
    case Command::Check:
        break;
    case Command::Format:
        writeText(out, request.document ? document.toText(print) : node.toText(print),
                  print.newline);
        break;
    case Command::Find:
        if (const XmlNode* found = top->descendantNamed(request.nodeName.c_str())) {
            writeText(out, found->toText(print), print.newline);
        } else {
            err << name << ": no node named '" << request.nodeName << "' below <" << top->name
                << ">\n";
            return exitFailed;
        }
        break;
    }
    return exitSuccess;
}

} // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err) {
    try {
        Request request;
        switch (parseArguments(args, request, err)) {
        case Parsed::Help:
            out << helpText;
            return exitSuccess;
        case Parsed::Version:
            out << "tovelin " << TOVELIN_VERSION << '\n';
            return exitSuccess;
        case Parsed::Bad:
            err << usageLine;
            return exitTrouble;
        case Parsed::Run:
            break;
        }
        return runRequest(request, in, out, err);
    } catch (const std::bad_alloc&) {
        err << "tovelin: out of memory\n";
        return exitTrouble;
    }
}

} // namespace tovelin::cli
