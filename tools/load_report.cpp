// Messages about a load: FILE:LINE:COLUMN, what went wrong or was left out,
// and the line of text with a caret under the place.
#include "load_report.h"

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>

#include "encoding.h"

namespace tovelin::cli {
namespace {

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

// A piece of a line of text.
struct Span {
    const char* from;
    const char* to;
};

// The line of text that holds position, without its line break; a CR LF
// line is shown without its CR, and the first line without a UTF-8 byte
// order mark, which would take a place before the caret but none on the
// line.
Span lineHolding(const std::string& text, const char* position) {
    const char* const textBegin = text.c_str();
    const std::size_t offset = static_cast<std::size_t>(position - textBegin);
    const std::size_t lineStart = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;
    std::size_t lineEnd = text.find('\n', offset);
    if (lineEnd == std::string::npos) {
        lineEnd = text.size();
    }
    if (lineEnd > lineStart && text[lineEnd - 1] == '\r') {
        --lineEnd;
    }
    const bool markFirst =
        lineStart == 0 && offset >= 3 && text.compare(0, 3, utf8ByteOrderMark) == 0;
    return {textBegin + lineStart + (markFirst ? 3 : 0), textBegin + lineEnd};
}

// What brings a caret under position on a line shown from from: a TAB for
// each TAB, a space for each other character.
std::string caretUnder(const char* from, const char* position, bool cutFront) {
    std::string caret = cutFront ? "   " : "";
    for (const char* p = from; p < position; ++p) {
        if (*p == '\t') {
            caret += '\t';
        } else if (!isUtf8Continuation(*p)) {
            caret += ' ';
        }
    }
    caret += '^';
    return caret;
}

// Writes the line of text that holds position, and under it a caret at the
// position. A long line is cut to some context on either side, marked "...".
void showLine(std::ostream& err, const std::string& text, const char* position) {
    constexpr std::size_t context = 60;
    Span shown = lineHolding(text, position);
    const bool cutFront = static_cast<std::size_t>(position - shown.from) > context;
    const bool cutBack =
        shown.to > position && static_cast<std::size_t>(shown.to - position) > context;
    if (cutFront) {
        shown.from = position - context;
        while (shown.from < position && isUtf8Continuation(*shown.from)) {
            ++shown.from;
        }
    }
    if (cutBack) {
        shown.to = position + context;
        while (shown.to > position && isUtf8Continuation(*shown.to)) {
            --shown.to;
        }
    }
    err << (cutFront ? "..." : "");
    err.write(shown.from, shown.to - shown.from);
    err << (cutBack ? "...\n" : "\n") << caretUnder(shown.from, position, cutFront) << '\n';
}

// The name of the element whose start tag begins at tag.
std::string elementNameAt(const char* tag) {
    const char* begin = tag + 1;
    const char* end = begin;
    while (*end && !std::strchr(" \t\r\n/>", *end))
        ++end;
    return std::string(begin, end);
}

} // namespace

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
         "a reference that is not decoded (not a standard entity nor one that the document"
         " type declares with a text that can be read, or a character reference to no"
         " character of XML text) would be written as text"},
        {leftOut.unnamedElements, "a start tag without a name is left out, with all it holds"},
        {leftOut.leadingText, "text before the top element is not read"},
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

} // namespace tovelin::cli
