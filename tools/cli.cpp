// The commands of the tovelin program: reading the whole input, converting
// it to UTF-8, loading it with the options the arguments ask for, reporting a
// failed load with its line, column and a caret under the place, and writing
// the tree to standard output or in place of the file.
#include "cli.h"

#include <cctype>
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

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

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
    "                   new text was written whole\n"
    "  check FILE...    say nothing when the files load; otherwise print\n"
    "                   FILE:LINE:COLUMN: message (ErrorName) and the line\n"
    "  find NAME FILE   write the first node named NAME below the top element\n"
    "\n"
    "Files are read as standard XML: the whole document, character references\n"
    "decoded, the text between child elements kept, no escape character. A\n"
    "load that leaves anything out is refused with FILE:LINE:COLUMN: what was\n"
    "left out, unless --lossy is given.\n"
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
    "                   is; find searches the whole page"
    "Writing options:\n"
    "  --one-line       write the tree on one line\n"
    "  --indent=N       indent by N spaces per level (default one TAB)\n"
    "  --crlf           end lines with CR LF (default LF)\n"
    "  --quote=CHAR     put CHAR around attribute values (default \")\n"
    "  --no-encode      write values without entity references\n"
    "\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n"
    "\n"
    "Text in UTF-8 is read as it is. UTF-16 and UTF-32 (with a byte order mark\n"
    "or an XML declaration) and ISO-8859-1 or windows-1252 (named in the XML\n"
    "declaration) are converted, and written as UTF-8 with the declaration\n"
    "saying so.\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success; 1 a load failed\n"
    "or left something out, or there is no such node; 2 a bad argument, an\n"
    "input that cannot be read as text (missing, a directory, unreadable,\n"
    "holding a NUL byte, in an encoding tovelin does not read), or an output\n"
    "that cannot be written. With several files, the highest status of any.\n";

// Said when indented output did not fit in memory or on the disk.
const char oneLineHint[] = "; indented text can be far larger than its file (its indentation"
                           " grows with the square of the depth), and --one-line writes it"
                           " without indentation";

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

// Standard XML, as far as the library reads it: the whole document, no
// escapes, character references decoded, the text between children kept.
void readStandardXml(Request& request) {
    ParseOptions& options = request.parseOptions;
    request.document = true;
    options.escapeChar = '\0';
    options.backslashHidesEnds = false;
    options.decodeCharacterReferences = true;
    options.keepMixedText = true;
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
    for (const std::string& path : request.paths) {
        if (request.inPlace && path == "-") {
            err << "tovelin: standard input cannot be formatted in place\n";
            return Parsed::Bad;
        }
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

// The encoding a text was read in: it is converted to UTF-8 before loading
// unless it is UTF-8 already.
struct SourceEncoding {
    std::string name = "UTF-8"; // as iconv knows it
    bool utf8ByteOrderMark = false;
    bool converted() const { return name != "UTF-8"; }
};

// Where the value of the encoding pseudo-attribute of an XML declaration at
// the start of text stands; npos when there is none.
struct DeclaredEncoding {
    std::size_t begin = std::string::npos;
    std::size_t size = 0;
};

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

DeclaredEncoding findDeclaredEncoding(const std::string& text, std::size_t start) {
    DeclaredEncoding found;
    if (text.compare(start, 5, "<?xml") != 0 || start + 5 >= text.size() ||
        !isXmlSpace(text[start + 5]))
        return found;
    const std::size_t end = text.find("?>", start);
    std::size_t at = text.find("encoding", start);
    if (end == std::string::npos || at == std::string::npos || at > end)
        return found;
    at += 8;
    while (at < end && isXmlSpace(text[at]))
        ++at;
    if (at >= end || text[at] != '=')
        return found;
    ++at;
    while (at < end && isXmlSpace(text[at]))
        ++at;
    if (at >= end || (text[at] != '"' && text[at] != '\''))
        return found;
    const std::size_t close = text.find(text[at], at + 1);
    if (close == std::string::npos || close > end)
        return found;
    found.begin = at + 1;
    found.size = close - at - 1;
    return found;
}

// An encoding name in upper case without '-' and '_', as in "ISO88591".
std::string normalEncodingName(const std::string& name) {
    std::string normal;
    for (char c : name) {
        if (c != '-' && c != '_')
            normal += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return normal;
}

// How a text that begins with these bytes is written: a byte order mark, or
// the first characters "<?" of an XML declaration in UTF-16 or UTF-32.
struct Signature {
    std::string_view bytes;
    const char* encoding;
    bool byteOrderMark;
};

// UTF-32 first: its little-endian mark begins with UTF-16's.
const Signature signatures[] = {
    {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE", true},
    {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE", true},
    {std::string_view("\xFE\xFF", 2), "UTF-16BE", true},
    {std::string_view("\xFF\xFE", 2), "UTF-16LE", true},
    {std::string_view("\x00\x00\x00<\x00\x00\x00?", 8), "UTF-32BE", false},
    {std::string_view("<\x00\x00\x00?\x00\x00\x00", 8), "UTF-32LE", false},
    {std::string_view("\x00<\x00?", 4), "UTF-16BE", false},
    {std::string_view("<\x00?\x00", 4), "UTF-16LE", false},
};

// Converts text from encoding to UTF-8 with iconv. On failure problem says
// why, counting bytes from 1 and with the skipped bytes (the byte order mark
// taken off before) in front.
bool convertToUtf8(std::string& text, const char* encoding, std::size_t skipped,
                   std::string& problem) {
    iconv_t converter = iconv_open("UTF-8", encoding);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        problem = std::string("this system cannot convert ") + encoding + " text";
        return false;
    }
    std::string converted(text.size() + text.size() / 2 + 16, '\0');
    char* in = &text[0];
    std::size_t inLeft = text.size();
    std::size_t used = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* out = &converted[used];
        std::size_t outLeft = converted.size() - used;
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        used = converted.size() - outLeft;
        if (result != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG) {
            converted.resize(2 * converted.size());
            continue;
        }
        problem = "byte " + std::to_string(skipped + text.size() - inLeft + 1) + " is not valid " +
                  encoding + " text";
        ok = false;
        break;
    }
    iconv_close(converter);
    if (ok) {
        converted.resize(used);
        text = std::move(converted);
    }
    return ok;
}

// Finds the encoding of text and converts it to UTF-8, with the encoding of
// its XML declaration said to be UTF-8. Returns false once the reason has
// been written to err.
bool decodeText(std::string& text, const std::string& name, SourceEncoding& encoding,
                std::ostream& err) {
    std::size_t skip = 0;
    for (const Signature& signature : signatures) {
        if (text.compare(0, signature.bytes.size(), signature.bytes.data(),
                         signature.bytes.size()) == 0) {
            encoding.name = signature.encoding;
            skip = signature.byteOrderMark ? signature.bytes.size() : 0;
            break;
        }
    }
    if (!encoding.converted()) {
        encoding.utf8ByteOrderMark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
        const DeclaredEncoding declared =
            findDeclaredEncoding(text, encoding.utf8ByteOrderMark ? 3 : 0);
        if (declared.begin == std::string::npos || encoding.utf8ByteOrderMark)
            return true;
        const std::string declaredName = text.substr(declared.begin, declared.size);
        const std::string normal = normalEncodingName(declaredName);
        if (normal == "UTF8" || normal == "USASCII" || normal == "ASCII")
            return true;
        if (normal == "ISO88591" || normal == "LATIN1" || normal == "L1") {
            encoding.name = "ISO-8859-1";
        } else if (normal == "WINDOWS1252" || normal == "CP1252") {
            encoding.name = "WINDOWS-1252";
        } else if (normal.rfind("UTF16", 0) == 0 || normal.rfind("UTF32", 0) == 0) {
            err << name << ": the XML declaration says '" << declaredName
                << "', but the text is not written in it (it has no byte order mark, and its"
                << " declaration is in single bytes)\n";
            return false;
        } else {
            err << name << ": the text is in the encoding '" << declaredName
                << "', which tovelin does not read (it reads UTF-8, UTF-16, UTF-32, ISO-8859-1"
                << " and windows-1252)\n";
            return false;
        }
    }
    text.erase(0, skip);
    std::string problem;
    if (!convertToUtf8(text, encoding.name.c_str(), skip, problem)) {
        err << name << ": " << problem << '\n';
        return false;
    }
    const DeclaredEncoding declared = findDeclaredEncoding(text, 0);
    if (declared.begin != std::string::npos)
        text.replace(declared.begin, declared.size, "UTF-8");
    return true;
}

// The name of the element whose start tag begins at tag.
std::string elementNameAt(const char* tag) {
    const char* begin = tag + 1;
    const char* end = begin;
    while (*end && !std::strchr(" \t\r\n/>", *end))
        ++end;
    return std::string(begin, end);
}

// Reports the first thing, in text order, that a load left out, and says
// where; false when it left nothing out.
bool reportLeftOut(std::ostream& err, const std::string& name, const std::string& text,
                   const LoadReport& leftOut) {
    struct Item {
        const Omission& omission;
        const char* what;
    };
    const Item items[] = {
        {leftOut.droppedText, "text after a child element is left out"},
        {leftOut.skippedEndTags, "an end tag that does not match the open element is skipped"},
        {leftOut.unclosedElements, nullptr},
        {leftOut.trailingContent, "what follows the top element is not read"},
        {leftOut.alteredInstructions,
         "a processing instruction is not kept as it stands (inside an element, or with data"
         " other than name=\"value\" pairs)"},
        {leftOut.undecodedReferences,
         "a reference that is not decoded (not one of the five standard entities, or a"
         " character reference to no character) would be written as text"},
    };
    const Item* first = nullptr;
    for (const Item& item : items) {
        if (item.omission.count != 0 &&
            (!first || item.omission.firstPosition < first->omission.firstPosition))
            first = &item;
    }
    if (!first)
        return false;
    const char* position = first->omission.firstPosition;
    const TextLocation at = locate(text.c_str(), position);
    err << name << ':' << at.line << ':' << at.column << ": "
        << (first->what ? first->what : "<" + elementNameAt(position) + "> is never closed")
        << " (--lossy to accept)\n";
    showLine(err, text, position);
    return true;
}

// What a load gave: the top element (null once the failure has been
// reported), and, when the text was not read whole and without an error,
// why not.
struct Loaded {
    const XmlNode* top = nullptr;
    std::string notClean;
};

// Whether text, from start on, holds nothing but white space.
bool onlySpaceFrom(const std::string& text, std::size_t start) {
    for (std::size_t i = start; i < text.size(); ++i) {
        if (!isXmlSpace(text[i]))
            return false;
    }
    return true;
}

// Loads text into node, or into document with --document, with a fresh copy
// of the request's reading options. Reports a failure to err.
Loaded load(const std::string& text, const Request& request, const std::string& name, XmlNode& node,
            XmlDocument& document, std::ostream& err) {
    ParseOptions options = request.parseOptions;
    const char* end = nullptr;
    Loaded loaded;
    if (request.document) {
        end = document.parseDocument(text.c_str(), &options);
        loaded.top = end ? document.topElement() : nullptr;
    } else {
        end = node.parseElement(text.c_str(), options);
        loaded.top = end ? &node : nullptr;
    }
    if (!end) {
        if (options.errorOccurred) {
            reportLoadError(err, name, text, options);
        } else {
            err << name << ": the load failed without recording an error: the text holds no"
                << " element, ends inside a start tag, or ends in text that an open element"
                << " cannot take\n";
        }
        loaded.top = nullptr;
        return loaded;
    }
    if (!loaded.top || loaded.top->name.empty()) {
        err << name << ": no element was read: an end tag, or a start tag without a name,"
            << " stands where the top element should\n";
        loaded.top = nullptr;
        return loaded;
    }
    const std::size_t first = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::size_t firstMarkup = text.find('<', first);
    if (!request.lossy && options.errorOccurred) {
        // Recorded by a load that went on: a processing instruction's
        // attribute list it could not read.
        reportLoadError(err, name, text, options);
        loaded.top = nullptr;
        return loaded;
    }
    if (!request.lossy && reportLeftOut(err, name, text, options.leftOut)) {
        loaded.top = nullptr;
        return loaded;
    }
    if (options.errorOccurred) {
        loaded.notClean = "the load recorded an error: " + options.errorMessage;
    } else if (!onlySpaceFrom(text, static_cast<std::size_t>(end - text.c_str()))) {
        loaded.notClean = "text after the top element was not read";
    } else if (!request.document && (!onlySpaceFrom(text.substr(0, firstMarkup), first) ||
                                     text.compare(firstMarkup, 2, "<?") == 0 ||
                                     text.compare(firstMarkup, 2, "<!") == 0)) {
        loaded.notClean = "what stands before the top element is only kept with --document";
    } else if (!options.leftOut.empty()) {
        loaded.notClean = "the load left something out";
    }
    if (!request.lossy && !request.inPlace && !loaded.notClean.empty()) {
        err << name << ": " << loaded.notClean << " (--lossy to accept)\n";
        loaded.top = nullptr;
    }
    return loaded;
}

// A failed write of the output, with the errno of the failure.
struct WriteFailed {
    int error;
};

// Sends the output of a tree on, leaving out the line breaks that indented
// output puts before its first node.
class OutputSink : public XmlWriter {
public:
    explicit OutputSink(std::string_view lineBreak) : lineBreak_(lineBreak) {}

    void write(const char* data, std::size_t size) override {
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
    void send(const char* data, std::size_t size) override {
        errno = 0;
        out_.write(data, static_cast<std::streamsize>(size));
        if (!out_)
            throw WriteFailed{errno};
    }

private:
    std::ostream& out_;
};

class FileSink : public OutputSink {
public:
    FileSink(int descriptor, std::string_view lineBreak)
        : OutputSink(lineBreak), descriptor_(descriptor) {}

protected:
    void send(const char* data, std::size_t size) override {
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

private:
    int descriptor_;
};

// Writes the branch at node and a final line break.
void writeTree(const XmlNode& node, Request& request, OutputSink& sink) {
    node.writeTo(sink, request.printOptions);
    sink.writeRaw(request.lineBreak);
}

// Says why the output could not be written; an indented output that filled
// the disk or the memory is told about --one-line.
void reportWriteFailure(std::ostream& err, const std::string& what, int error, bool indented) {
    err << "tovelin: cannot write " << what << ": "
        << (error ? std::strerror(error) : "write error");
    if (indented && (error == ENOSPC || error == EFBIG))
        err << oneLineHint;
    err << '\n';
}

// A new file beside the one it is to replace; removed again unless it is
// moved over that one.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& beside) {
        const std::filesystem::path folder =
            beside.has_parent_path() ? beside.parent_path() : std::filesystem::path(".");
        path_ = (folder / ("." + beside.filename().string() + ".tovelin-XXXXXX")).string();
        descriptor_ = mkstemp(&path_[0]);
        exists_ = descriptor_ >= 0;
        if (!exists_)
            problem_ = "cannot create a temporary file in '" + folder.string() +
                       "': " + std::strerror(errno);
    }
    ~TemporaryFile() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        if (exists_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }
    // Why the file could not be made; empty when it was.
    const std::string& problem() const { return problem_; }

    // Flushes the file to disk and moves it over target. False, with the
    // reason in problem, when that fails.
    bool replace(const std::string& target) {
        const bool synced = ::fsync(descriptor_) == 0;
        const int closed = ::close(descriptor_);
        descriptor_ = -1;
        if (!synced || closed != 0 || std::rename(path_.c_str(), target.c_str()) != 0) {
            problem_ = "cannot replace '" + target + "': " + std::strerror(errno);
            return false;
        }
        exists_ = false;
        return true;
    }

private:
    std::string path_;
    std::string problem_;
    int descriptor_ = -1;
    bool exists_ = false; // under path_, and to be removed
};

// Writes the tree in place of the file at path, through a temporary file
// that keeps the file's permissions (and its owner where allowed).
int formatInPlace(const std::string& path, const XmlNode& tree, Request& request,
                  const SourceEncoding& encoding, std::ostream& err) {
    std::error_code failed;
    std::filesystem::path target = std::filesystem::canonical(path, failed); // through links
    if (failed)
        target = path;
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        err << "tovelin: cannot read '" << path << "': " << std::strerror(errno) << '\n';
        return exitTrouble;
    }
    TemporaryFile temporary(target);
    if (!temporary.problem().empty()) {
        err << "tovelin: " << temporary.problem() << '\n';
        return exitTrouble;
    }
    if (::fchmod(temporary.descriptor(), status.st_mode & 07777) != 0) {
        err << "tovelin: cannot give '" << temporary.path() << "' the permissions of '" << path
            << "': " << std::strerror(errno) << '\n';
        return exitTrouble;
    }
    // Only the superuser may give the new file the old one's owner; for
    // anyone else it stays theirs, with the old one's permissions.
    if (::fchown(temporary.descriptor(), status.st_uid, status.st_gid) != 0) {
    }
    FileSink sink(temporary.descriptor(), request.lineBreak);
    try {
        if (encoding.utf8ByteOrderMark)
            sink.writeRaw("\xEF\xBB\xBF");
        writeTree(tree, request, sink);
    } catch (const WriteFailed& failure) {
        reportWriteFailure(err, "'" + temporary.path() + "'", failure.error,
                           request.printOptions.newline);
        return exitTrouble;
    }
    if (!temporary.replace(target.string())) {
        err << "tovelin: " << temporary.problem() << '\n';
        return exitTrouble;
    }
    return exitSuccess;
}

// Reads the text of path (standard input for "-") as UTF-8. Returns false
// once the reason has been written to err.
bool readText(const std::string& path, std::istream& in, std::string& text,
              SourceEncoding& encoding, std::ostream& err) {
    const std::string name = displayName(path);
    if (path == "-") {
        if (!readStream(in, text)) {
            err << "tovelin: cannot read standard input\n";
            return false;
        }
    } else {
        std::string problem;
        if (!readFile(path, text, problem)) {
            err << "tovelin: " << problem << '\n';
            return false;
        }
    }
    if (!decodeText(text, name, encoding, err))
        return false;
    if (const void* nul = std::memchr(text.data(), 0, text.size())) {
        const TextLocation at = locate(text.c_str(), static_cast<const char*>(nul));
        err << name << ':' << at.line << ':' << at.column
            << ": the text holds a NUL byte, so it is not XML text";
        if (static_cast<const char*>(nul) - text.data() < 4)
            err << " (UTF-16 and UTF-32 text needs a byte order mark or an XML declaration)";
        err << '\n';
        return false;
    }
    return true;
}

// Writes the branch at node to out. Only a stream that keeps the text in
// memory can run out of it here.
int writeToStream(const XmlNode& node, Request& request, const std::string& name, std::ostream& out,
                  std::ostream& err) {
    StreamSink sink(out, request.lineBreak);
    try {
        writeTree(node, request, sink);
    } catch (const std::bad_alloc&) {
        err << "tovelin: " << name << ": out of memory while writing the text";
        if (request.printOptions.newline)
            err << oneLineHint;
        err << '\n';
        return exitTrouble;
    }
    return exitSuccess;
}

// Runs the request on one file.
int runFile(const std::string& path, Request& request, std::istream& in, std::ostream& out,
            std::ostream& err) {
    const std::string name = displayName(path);
    std::string text;
    SourceEncoding encoding;
    if (!readText(path, in, text, encoding, err))
        return exitTrouble;

    XmlNode node;
    XmlDocument document;
    const Loaded loaded = load(text, request, name, node, document, err);
    if (!loaded.top)
        return exitFailed;
    const XmlNode& tree = request.document ? static_cast<const XmlNode&>(document) : node;
    switch (request.command) {
    case Command::Check:
        return exitSuccess;
    case Command::Format:
        if (request.inPlace) {
            if (!loaded.notClean.empty()) {
                err << name << ": left as it is: " << loaded.notClean << '\n';
                return exitFailed;
            }
            return formatInPlace(path, tree, request, encoding, err);
        }
        break;
    case Command::Find: {
        // In a page, elements may stand beside the top one (with no html
        // element, or after it), so the whole page is searched.
        const XmlNode& scope = request.html ? static_cast<const XmlNode&>(document) : *loaded.top;
        if (const XmlNode* found = scope.descendantNamed(request.nodeName.c_str()))
            return writeToStream(*found, request, name, out, err);
        if (request.html)
            err << name << ": no node named '" << request.nodeName << "' in the page\n";
        else
            err << name << ": no node named '" << request.nodeName << "' below <"
                << loaded.top->name << ">\n";
        return exitFailed;
    }
    }
    return writeToStream(tree, request, name, out, err);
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
