// The commands of the tovelin program: the arguments, and the run of a
// command on each file: read it as UTF-8, load it with the reading options
// asked for, and check it, find a node in it, or write it out or in place.
#include "cli.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <istream>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include <tovelin/tovelin.h>

#include "encoding.h"
#include "in_place.h"
#include "load_report.h"
#include "output_sink.h"
#include "streamed_output.h"
#include "text_input.h"

#ifndef TOVELIN_VERSION
#define TOVELIN_VERSION "unknown"
#endif

namespace tovelin::cli {
namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailed = 1;
constexpr int exitTrouble = 2;

const char usageLine[] = "usage: tovelin (format [-i] | check | find NAME) [OPTIONS] FILE...\n";

const char helpText[] =
    "usage: tovelin (format [-i] | check | find NAME) [OPTIONS] FILE...\n"
    "\n"
    "Reads XML files (standard input when FILE is -) with the Tovelin library.\n"
    "\n"
    "Commands:\n"
    "  format FILE      write the tree indented to standard output\n"
    "  format -i FILE...\n"
    "                   write each tree in place of its file (--in-place); a\n"
    "                   file is replaced only when it loaded cleanly and its\n"
    "                   new text was written whole; a link is followed, and a\n"
    "                   pipe or device, a file with several names (hard\n"
    "                   links) and one without write permission are refused\n"
    "  check FILE...    say nothing when the files load; otherwise print\n"
    "                   FILE:LINE:COLUMN: message (ErrorName) and the line\n"
    "  find NAME FILE   write the first node named NAME below the top element\n"
    "\n"
    "Files are read as standard XML: the whole document, character references\n"
    "and the entities declared in the document type decoded, the text between\n"
    "child elements and the processing instructions kept where they stand, no\n"
    "escape character, line ends and the white space in attribute values read\n"
    "as XML reads them; and written back so that an XML reader reads the same\n"
    "tree. A load that leaves anything out is refused with FILE:LINE:COLUMN:\n"
    "what was left out, unless --lossy is given.\n"
    "\n"
    "Reading options:\n"
    "  --lenient        read with the library's own defaults instead: the\n"
    "                   backslash escapes, text after child elements is dropped,\n"
    "                   character references stay as they are, and only the top\n"
    "                   element is loaded (the whole document with --document)\n"
    "  --lossy          accept a load that left something out\n"
    "  --document       load a document: keep the processing instructions,\n"
    "                   comments and CDATA sections around the top element\n"
    "  --trim           trim white space at both ends of values and text\n"
    "  --force          skip end tags that do not match the open element\n"
    "  --no-escape      keep backslashes in values instead of removing them\n"
    "  --html           read the files as HTML, the way browsers read them, and\n"
    "                   write HTML: void elements without end tags, the text of\n"
    "                   script and style as it stands, no line breaks where text\n"
    "                   is; find searches the whole page, and a NAME that no\n"
    "                   node has is looked for in lower case too\n"
    "Writing options:\n"
    "  --one-line       write the tree on one line\n"
    "  --indent=N       indent by N spaces per level (default one TAB)\n"
    "  --crlf           end lines with CR LF (default LF)\n"
    "  --quote=CHAR     put CHAR, \" or ', around attribute values (default \")\n"
    "  --no-encode      write values without entity references\n"
    "\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n"
    "\n"
    "Text in UTF-8 is read as it is. UTF-16 and UTF-32 (with a byte order mark\n"
    "or an XML declaration) and US-ASCII, ISO-8859-1 or windows-1252 (named in\n"
    "the XML declaration) are converted, and written as UTF-8 with the\n"
    "declaration saying so. A byte order mark and a declaration that disagree\n"
    "are refused, and, unless --lenient or --html is given, so are bytes that\n"
    "are not UTF-8 and characters that XML text may not hold. A page read with\n"
    "--html takes its encoding as browsers do, from a byte order mark or a meta\n"
    "element, else UTF-8 if it is UTF-8, else windows-1252, and is written as\n"
    "UTF-8 with its meta element saying so.\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success; 1 a load failed\n"
    "or left something out, or there is no such node; 2 a bad argument, an\n"
    "input that cannot be read as text (missing, a directory, unreadable,\n"
    "holding a NUL byte, in an encoding tovelin does not read or not valid in\n"
    "its own), or an output that cannot be written. With several files, the\n"
    "highest status of any.\n";

enum class Command { Format, Check, Find };

// What the arguments ask for.
struct Request {
    Command command = Command::Format;
    std::string nodeName;           // the NAME of find
    std::vector<std::string> paths; // "-" for standard input
    bool document = false;
    bool lenient = false;
    bool lossy = false;
    bool inPlace = false;
    bool html = false;
    std::string indent = "\t";
    std::string lineBreak = "\n";
    ParseOptions parseOptions;
    PrintOptions printOptions;
};

enum class Parsed { Run, Help, Version, Bad };

// Standard XML, as far as the library reads it: the whole document read
// with standardXmlOptions and the reading options given (--trim, --force),
// and the tree written back as standard XML.
void readStandardXml(Request& request) {
    ParseOptions standard = standardXmlOptions();
    standard.trimValue = request.parseOptions.trimValue;
    standard.forceParse = request.parseOptions.forceParse;
    request.parseOptions = standard;
    request.document = true;
    request.printOptions.standardXml = true;
}

// Reads N of --indent=N; false unless it is a number from 0 to 64.
bool readIndentWidth(const std::string& digits, std::size_t& width) {
    if (digits.empty() || digits.size() > 2)
        return false;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    width = static_cast<std::size_t>(std::stoi(digits));
    return width <= 64;
}

// Checks the operands after the options: the command, NAME for find, and
// how many FILEs it takes. On Bad, the reason has been written to err.
Parsed parseOperands(const std::vector<std::string>& operands, Request& request,
                     std::ostream& err) {
    if (operands.empty()) {
        err << "tovelin: no command given\n";
        return Parsed::Bad;
    }
    const std::string& command = operands[0];
    std::size_t firstFile = 1;
    if (command == "format") {
        request.command = Command::Format;
    } else if (command == "check") {
        request.command = Command::Check;
    } else if (command == "find") {
        request.command = Command::Find;
        firstFile = 2;
    } else {
        err << "tovelin: unknown command '" << command << "'\n";
        return Parsed::Bad;
    }
    if (operands.size() <= firstFile) {
        err << "tovelin: " << command
            << (firstFile == 2 ? " needs a NAME and a FILE\n" : " needs a FILE\n");
        return Parsed::Bad;
    }
    if (request.inPlace && request.command != Command::Format) {
        err << "tovelin: --in-place works with format only\n";
        return Parsed::Bad;
    }
    const bool severalFiles = request.command == Command::Check || request.inPlace;
    if (!severalFiles && operands.size() > firstFile + 1) {
        err << "tovelin: unexpected argument '" << operands[firstFile + 1] << "'"
            << (request.command == Command::Format ? " (format -i takes several files)\n" : "\n");
        return Parsed::Bad;
    }
    if (firstFile == 2)
        request.nodeName = operands[1];
    request.paths.assign(operands.begin() + static_cast<std::ptrdiff_t>(firstFile), operands.end());
    int standardInputs = 0;
    for (const std::string& path : request.paths) {
        if (request.inPlace && path == "-") {
            err << "tovelin: standard input cannot be formatted in place\n";
            return Parsed::Bad;
        }
        standardInputs += path == "-";
    }
    if (standardInputs > 1) {
        // Read whole the first time, it would be empty the next.
        err << "tovelin: standard input (-) can be read only once\n";
        return Parsed::Bad;
    }
    return Parsed::Run;
}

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
        } else if (arg == "--lenient") {
            request.lenient = true;
        } else if (arg == "--lossy") {
            request.lossy = true;
        } else if (arg == "--trim") {
            request.parseOptions.trimValue = true;
        } else if (arg == "--force") {
            request.parseOptions.forceParse = true;
        } else if (arg == "--no-escape") {
            request.parseOptions.escapeChar = 0;
        } else if (arg == "--html") {
            request.html = true;
        } else if (arg == "--one-line") {
            request.printOptions.newline = false;
        } else if (arg == "--no-encode") {
            request.printOptions.encodeEntities = false;
        } else if (arg == "-i" || arg == "--in-place") {
            request.inPlace = true;
        } else if (arg == "--crlf") {
            request.lineBreak = "\r\n";
        } else if (arg == "--indent" || arg.rfind("--indent=", 0) == 0) {
            std::size_t width = 0;
            if (!readIndentWidth(arg.size() > 9 ? arg.substr(9) : "", width)) {
                err << "tovelin: --indent takes a number of spaces from 0 to 64, as in"
                       " --indent=2\n";
                return Parsed::Bad;
            }
            request.indent.assign(width, ' ');
        } else if (arg == "--quote" || arg.rfind("--quote=", 0) == 0) {
            // XML quotes a value only with these two; any other character would
            // write text that does not read back as the same tree.
            if (arg.size() != 9 || (arg[8] != '"' && arg[8] != '\'')) {
                err << "tovelin: --quote takes \" or ', as in --quote=\"'\"\n";
                return Parsed::Bad;
            }
            request.printOptions.quoteChar = arg[8];
        } else {
            err << "tovelin: unknown option '" << arg << "'\n";
            return Parsed::Bad;
        }
    }
    request.printOptions.lineBreak = request.lineBreak;
    request.printOptions.indent = request.indent;
    if (!request.lenient)
        readStandardXml(request);
    if (request.html) {
        // A page is read whole, and written back as HTML.
        request.document = true;
        request.parseOptions.html = true;
        request.printOptions.html = true;
    }
    return parseOperands(operands, request, err);
}

// What a load gave: the top element (null once the failure has been
// reported), and, when the text was not read whole and without an error,
// why not.
struct Loaded {
    const XmlNode* top = nullptr;
    std::string notClean;
};

// Whether text, from start up to end (or its end), holds nothing but white
// space.
bool onlySpaceFrom(const std::string& text, std::size_t start,
                   std::size_t end = std::string::npos) {
    for (std::size_t i = start; i < text.size() && i < end; ++i) {
        if (!isXmlSpace(text[i]))
            return false;
    }
    return true;
}

// Whether anything stands before the top element that only a document
// keeps: text, or a processing instruction, comment or declaration.
bool somethingBeforeTopElement(const std::string& text) {
    const std::size_t first = text.compare(0, 3, utf8ByteOrderMark) == 0 ? 3 : 0;
    const std::size_t firstMarkup = text.find('<', first);
    return !onlySpaceFrom(text, first, firstMarkup) || text.compare(firstMarkup, 2, "<?") == 0 ||
           text.compare(firstMarkup, 2, "<!") == 0;
}

// Why a load that read a top element and stopped at end did not read text
// whole and without an error; empty when it did.
std::string whyNotClean(const std::string& text, const char* end, const ParseOptions& options,
                        bool document) {
    if (options.errorOccurred)
        return "the load recorded an error: " + options.errorMessage;
    if (!onlySpaceFrom(text, static_cast<std::size_t>(end - text.c_str())))
        return "text after the top element was not read";
    if (!document && somethingBeforeTopElement(text))
        return "what stands before the top element is only kept with --document";
    if (!options.leftOut.empty())
        return "the load left something out";
    return "";
}

// Reports a load that read no tree.
void reportFailedLoad(std::ostream& err, const std::string& name, const std::string& text,
                      const ParseOptions& options) {
    if (options.errorOccurred) {
        reportLoadError(err, name, text, options);
    } else {
        err << name << ": the load failed without recording an error: the text holds no"
            << " element, ends inside a start tag, or ends in text that an open element"
            << " cannot take\n";
    }
}

// Reports the error that a load which went on recorded, or else the first
// thing it left out; false when there is neither.
bool reportLossyLoad(std::ostream& err, const std::string& name, const std::string& text,
                     const ParseOptions& options) {
    if (options.errorOccurred) {
        // Recorded by a load that went on: a processing instruction's
        // attribute list it could not read.
        reportLoadError(err, name, text, options);
        return true;
    }
    return reportLeftOut(err, name, text, options.leftOut);
}

// Loads text into node, or into document with --document, with the
// options given, handing the children of the top element to children
// instead of keeping them when it is not null. Returns where the load
// stopped.
const char* loadInto(const std::string& text, const Request& request, ParseOptions& options,
                     XmlNode& node, XmlDocument& document, ChildHandler* children) {
    if (request.document) {
        return children ? document.parseDocument(text.c_str(), &options, *children)
                        : document.parseDocument(text.c_str(), &options);
    }
    return children ? node.parseElement(text.c_str(), options, *children)
                    : node.parseElement(text.c_str(), options);
}

// Loads text into node, or into document with --document, with a fresh copy
// of the request's reading options, handing the children of the top element
// to children when it is not null. Reports a failure to err.
Loaded load(const std::string& text, const Request& request, const std::string& name, XmlNode& node,
            XmlDocument& document, ChildHandler* children, std::ostream& err) {
    ParseOptions options = request.parseOptions;
    const char* end = loadInto(text, request, options, node, document, children);
    if (!end) {
        reportFailedLoad(err, name, text, options);
        return {};
    }
    const XmlNode* top = request.document ? document.topElement() : &node;
    // Browsers read a page without any element too (empty, text alone, a
    // document type), so it is the page itself that is written.
    const bool pageWithoutElements = request.html && !top;
    if (pageWithoutElements)
        top = &document;
    if (!top || (!pageWithoutElements && top->name.empty())) {
        err << name << ": no element was read: an end tag, or a start tag without a name,"
            << " stands where the top element should\n";
        return {};
    }
    if (!request.lossy && reportLossyLoad(err, name, text, options))
        return {};
    Loaded loaded{top, whyNotClean(text, end, options, request.document)};
    if (!request.lossy && !request.inPlace && !loaded.notClean.empty()) {
        err << name << ": " << loaded.notClean << " (--lossy to accept)\n";
        loaded.top = nullptr;
    }
    return loaded;
}

// Loads text a second time, as load did, handing the children of the top
// element to children.
void loadAgain(const std::string& text, const Request& request, ChildHandler& children) {
    ParseOptions options = request.parseOptions;
    XmlNode node;
    XmlDocument document;
    loadInto(text, request, options, node, document, &children);
}

// Whether the command goes through the file's tree without holding it
// whole: all but find, which searches the whole tree, and HTML, which is
// read whole.
bool streams(const Request& request) {
    return request.command != Command::Find && !request.html;
}

// Writes the output that write gives to out. Only a stream that keeps the
// text in memory can run out of it here.
int writeToStream(const WriteOutput& write, Request& request, const std::string& name,
                  std::ostream& out, std::ostream& err, bool byteOrderMark = false) {
    StreamSink sink(out, request.lineBreak);
    try {
        if (byteOrderMark)
            sink.writeRaw(utf8ByteOrderMark);
        write(sink);
    } catch (const std::bad_alloc&) {
        err << "tovelin: " << name << ": out of memory while writing the text";
        if (request.printOptions.newline)
            err << oneLineHint;
        err << '\n';
        return exitTrouble;
    }
    return exitSuccess;
}

// Whether a name, value or attribute of the branch holds a byte outside
// ASCII.
bool holdsNonAscii(const XmlNode& top) {
    const auto nonAscii = [](const std::string& s) {
        return std::any_of(s.begin(), s.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    std::vector<const XmlNode*> pending{&top};
    while (!pending.empty()) {
        const XmlNode& node = *pending.back();
        pending.pop_back();
        if (nonAscii(node.name) || nonAscii(node.value))
            return true;
        for (const XmlAttribute* attribute : node.attributes) {
            if (nonAscii(attribute->name) || nonAscii(attribute->value))
                return true;
        }
        pending.insert(pending.end(), node.children.begin(), node.children.end());
    }
    return false;
}

// Keeps the first bytes of an output, and stops it once it has them.
class OutputStart : public OutputSink {
public:
    OutputStart(std::string_view lineBreak, std::size_t size)
        : OutputSink(lineBreak), size_(size) {}

    struct Full {};

    const std::string& bytes() const { return bytes_; }

protected:
    void send(const char* data, std::size_t size) override {
        bytes_.append(data, std::min(size, size_ - bytes_.size()));
        if (bytes_.size() == size_)
            throw Full{};
    }

private:
    std::size_t size_;
    std::string bytes_;
};

// Whether browsers read the page that write writes as UTF-8 without a byte
// order mark: when it is all ASCII, or when the first meta element they
// find in its first 1024 bytes names UTF-8. Any meta element of the tree
// does so by then, but a script may hold the text of another one.
bool pageReadsAsUtf8(const XmlNode& page, const WriteOutput& write, const Request& request) {
    if (!holdsNonAscii(page))
        return true;
    OutputStart start(request.lineBreak, 1024);
    try {
        write(start);
    } catch (const OutputStart::Full&) {
    }
    return pageNamesUtf8(start.bytes());
}

// Writes the first node with the name find asks for to out: the first below
// top, or in a page the first anywhere in document. A page's names are read
// in lower case, so there a NAME that matches none is looked for in lower
// case too ("DIV" finds div, while svg's "clipPath" keeps its capital).

int findNode(const XmlNode& document, const XmlNode& top, Request& request, const std::string& name,
             std::ostream& out, std::ostream& err) {
    // In a page, elements may stand beside the top one (with no html
    // element, or after it), so the whole page is searched.
    const XmlNode& scope = request.html ? document : top;
    const XmlNode* found = scope.descendantNamed(request.nodeName.c_str());
    if (!found && request.html)
        found = scope.descendantNamed(asciiLowerCase(request.nodeName).c_str());
    if (found)
        return writeToStream(
            [&](OutputSink& sink) { writeTree(*found, request.printOptions, sink); }, request, name,
            out, err);
    if (request.html)
        err << name << ": no node named '" << request.nodeName << "' in the page\n";
    else
        err << name << ": no node named '" << request.nodeName << "' below <" << top.name << ">\n";
    return exitFailed;
}

// Runs the request on one file.
int runFile(const std::string& path, Request& request, std::istream& in, std::ostream& out,
            std::ostream& err) {
    const std::string name = displayName(path);
    std::string text;
    SourceEncoding encoding;
    const TextKind kind = request.html      ? TextKind::Page
                          : request.lenient ? TextKind::Lenient
                                            : TextKind::StandardXml;
    if (request.inPlace && !checkInPlaceTarget(path, err))
        return exitTrouble;
    if (!readText(path, in, kind, text, encoding, err))
        return exitTrouble;

    // Streamed, the first load takes the children of the top element only
    // to look at them, and a second one hands them to the output.
    XmlNode node;
    XmlDocument document;
    ChildSurvey survey(request.printOptions);
    const bool streamed = streams(request);
    Loaded loaded = load(text, request, name, node, document, streamed ? &survey : nullptr, err);
    if (!loaded.top)
        return exitFailed;
    XmlNode& tree = request.document ? static_cast<XmlNode&>(document) : node;
    if (request.html) {
        switch (readPageAgain(tree, text, name, encoding, err)) {
        case PageReading::Failed:
            return exitTrouble;
        case PageReading::ReadAgain:
            node.clear();
            document.clear();
            loaded = load(text, request, name, node, document, nullptr, err);
            if (!loaded.top)
                return exitFailed;
            break;
        case PageReading::Kept:
            break;
        }
        declareUtf8InMetaElements(tree);
    }
    const WriteOutput write = [&](OutputSink& sink) {
        if (!streamed) {
            writeTree(tree, request.printOptions, sink);
            return;
        }
        const Reload reload = [&](ChildHandler& children) { loadAgain(text, request, children); };
        writeStreamed(tree, *loaded.top, survey, reload, request.printOptions, sink);
    };
    // Written as UTF-8, a page begins with a byte order mark where browsers
    // might otherwise read it in another encoding.
    const auto markPage = [&] { return request.html && !pageReadsAsUtf8(tree, write, request); };
    switch (request.command) {
    case Command::Check:
        return exitSuccess;
    case Command::Format:
        if (request.inPlace) {
            if (!loaded.notClean.empty()) {
                err << name << ": left as it is: " << loaded.notClean << '\n';
                return exitFailed;
            }
            return formatInPlace(path, write, request.printOptions,
                                 encoding.utf8ByteOrderMark || markPage(), err)
                       ? exitSuccess
                       : exitTrouble;
        }
        break;
    case Command::Find:
        return findNode(document, *loaded.top, request, name, out, err);
    }
    return writeToStream(write, request, name, out, err, markPage());
}

int runRequest(Request& request, std::istream& in, std::ostream& out, std::ostream& err) {
    int status = exitSuccess;
    for (const std::string& path : request.paths) {
        try {
            const int fileStatus = runFile(path, request, in, out, err);
            status = fileStatus > status ? fileStatus : status;
        } catch (const WriteFailed& failure) {
            reportWriteFailure(err, "standard output", failure.error, request.printOptions.newline);
            return exitTrouble;
        } catch (const std::bad_alloc&) {
            err << "tovelin: " << displayName(path) << ": out of memory\n";
            status = exitTrouble;
        }
    }
    return status;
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
