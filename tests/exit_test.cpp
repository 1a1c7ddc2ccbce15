// Trees loaded and written by a program's own objects with static and
// thread storage, while they are made and destroyed: before main, after it,
// and as a thread ends. The library's own objects must still be there.
// Each check that fails prints what it got and ends the program with
// status 1; a use of a destroyed object is left to the sanitizers.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <tovelin/tovelin.h>

namespace {

using namespace tovelin;

void expect(const std::string& got, const char* expected, const char* when) {
    if (got == expected)
        return;
    std::fprintf(stderr, "%s: got '%s', expected '%s'\n", when, got.c_str(), expected);
    std::_Exit(1);
}

// The values of an element read with the default options, and the element
// written back on one line: its references decoded and encoded through the
// default table.
std::string readAndWrite() {
    XmlNode node;
    ParseOptions options;
    node.parseElement("<a b='&amp;&lt;'>&gt;</a>", options);
    PrintOptions oneLine;
    oneLine.newline = false;
    const XmlAttribute* b = node.attributeNamed("b");
    return (b ? b->value : "") + node.value + " " + node.toText(oneLine);
}
constexpr const char* readAndWritten = "&<> <a b=\"&amp;&lt;\" >&gt;</a>";

// A document read as standard XML, with an entity its document type declares.
std::string readStandard() {
    XmlDocument document;
    ParseOptions options = standardXmlOptions();
    document.parseDocument("<!DOCTYPE r [<!ENTITY e 'x&#38;#60;'>]><r>&e;</r>", &options);
    const XmlNode* top = document.topElement();
    return top ? top->value : "";
}
constexpr const char* readAsStandard = "x<";

// A page with void elements inside and outside svg, read and written as
// HTML.
std::string readAndWriteHtml() {
    XmlDocument page;
    ParseOptions options;
    options.html = true;
    page.parseDocument("<p>a<br>b<svg><g><link/></g></svg>", &options);
    PrintOptions print;
    print.html = true;
    print.newline = false;
    return page.toText(print);
}
constexpr const char* htmlWritten = "<p>a<br>b<svg><g><link/></g></svg></p>";

struct UsesTheLibraryAtEachEnd {
    UsesTheLibraryAtEachEnd() {
        expect(readAndWrite(), readAndWritten, "before main");
        expect(readStandard(), readAsStandard, "before main");
    }
    ~UsesTheLibraryAtEachEnd() {
        expect(readAndWrite(), readAndWritten, "after main");
        expect(readStandard(), readAsStandard, "after main");
    }
};

// Made before the library's objects, as the usual link order makes it, and
// so destroyed after them unless the library says otherwise.
UsesTheLibraryAtEachEnd atEachEnd;

struct UsesTheLibraryAsAThreadEnds {
    bool used = false;
    ~UsesTheLibraryAsAThreadEnds() {
        if (!used)
            return;
        expect(readAndWrite(), readAndWritten, "as a thread ends");
        expect(readAndWriteHtml(), htmlWritten, "as a thread ends");
    }
};

thread_local UsesTheLibraryAsAThreadEnds asAThreadEnds;

} // namespace

int main() {
    std::thread worker([] {
        asAThreadEnds.used = true;
        expect(readAndWrite(), readAndWritten, "in a thread");
        expect(readAndWriteHtml(), htmlWritten, "in a thread");
    });
    worker.join();
    return 0;
}
