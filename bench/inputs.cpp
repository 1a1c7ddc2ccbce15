/*
 * Supplies the texts that the benchmarks read. documents() holds finished texts: files loaded from
 * disk with their type declaration cut out, and documents generated at documentSize. shapes()
 * holds generator functions instead, which the caller runs at the size it wants; most of them fill
 * that size through repeated(). The three document generators draw their content from a Random
 * with a constant seed, so the order of the draws is part of the result: adding, dropping or
 * moving one changes the text that follows. Both lists are built on the first call and then handed
 * out by reference.
 */
#include "inputs.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace bench {

namespace {

// A small deterministic generator, so every run reads the same texts.
class Random {
public:
    // The seed must not be zero: shifts and exclusive-ors of zero give zero, so next() would
    // return 0 for ever. The callers here pass 7, 11 and 13.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // One xorshift step: the order of the three shifts decides the sequence, and the result is
    // bits 16 to 47 of the new state.
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16);
    }
    // Gives 0 to n - 1 by remainder, so n must not be zero.
    std::size_t below(std::size_t n) { return next() % n; }
    // N comes from the array's type, so a word added to a list is drawn without further change,
    // but it also alters the choices made for the whole text.
    template <std::size_t N> const char* pick(const char* const (&words)[N]) {
        return words[below(N)];
    }

private:
    std::uint64_t state_;
};

const char* const firstNames[] = {"Ann",  "Bob",   "Chloé", "Dmitri", "Eve",   "Fatima",
                                  "Gus",  "Hiro",  "Ines",  "Jamal",  "Kai",   "Lena",
                                  "Mona", "Nadia", "Omar",  "Pia",    "Quinn", "Raj"};
// Entries go into the output as they are, with no escaping step, so a special character must
// already be written as a reference here.
const char* const lastNames[] = {"O&apos;Neil", "Smith",  "Müller", "Nakamura", "Dubois",
                                 "Kowalski",    "Rossi",  "Silva",  "Yilmaz",   "Novak",
                                 "Andersson",   "Garcia", "Kim",    "Okafor",   "Jensen"};
const char* const streets[] = {"Elm &amp; Oak Street", "High Street", "Rue de la Paix",
                               "Hauptstraße",          "Main Road",   "Station Lane"};
const char* const cities[] = {"Springfield", "Lyon", "Kraków", "Osaka", "Porto", "Leeds"};
const char* const words[] = {
    "the", "quick", "brown",  "fox",   "jumps",   "over",   "lazy",    "dog",   "while",  "reading",
    "an",  "old",   "letter", "about", "rivers",  "and",    "hills",   "under", "a",      "grey",
    "sky", "that",  "never",  "quite", "cleared", "before", "evening", "came",  "slowly", "home"};

void appendNumber(std::string& out, std::size_t n) {
    out += std::to_string(n);
}

void appendSentence(std::string& out, Random& random, std::size_t words_) {
    for (std::size_t i = 0; i < words_; ++i) {
        if (i)
            out += ' ';
        out += random.pick(words);
    }
    // One draw in eight ends the sentence with an entity reference. Both endings close with a
    // space, so that sentences can be appended one after another.
    out += random.below(8) == 0 ? " &amp; more. " : ". ";
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Removes the document type declaration, which Tovelin does not read (it
// would take it for an element that is never closed); every library then
// reads the same text.
void removeDoctype(std::string& text) {
    std::size_t begin = text.find("<!DOCTYPE");
    if (begin == std::string::npos)
        return;
    std::size_t subset = text.find('[', begin);
    std::size_t close = text.find('>', begin);
    // A '>' inside the internal subset must not end the cut. With '[' at 12, an inner '>' at 28
    // and the closing "]>" at 29, close moves from 28 to 30. A '[' after the first '>' belongs to
    // the content and is ignored.
    if (subset != std::string::npos && subset < close)
        close = text.find("]>", subset) + 1;
    if (close != std::string::npos)
        text.erase(begin, close + 1 - begin);
}

Input realFile(const char* name, const char* path, const char* package) {
    Input input{name, readFile(path), ""};
    // A file that is there but empty gets the same note as one that cannot be opened.
    if (input.text.empty())
        input.note = std::string(path) + " is missing (Debian package " + package + ")";
    removeDoctype(input.text);
    return input;
}

// Repeats unit until the text holds about size bytes, between head and tail.
std::string repeated(const std::string& head, const std::string& unit, const std::string& tail,
                     std::size_t size) {
    std::string out = head;
    // Rounds down, so the result stays within size once head and tail fit. For 1 MB of four-byte
    // units between seven bytes of head and tail, (1048576 - 7) / 4 gives 262142 units and 1048575
    // bytes. When head and tail alone fill size, the subtraction would wrap around, so one unit is
    // used instead. unit must not be empty, as its length is the divisor.
    std::size_t count =
        size > head.size() + tail.size() ? (size - head.size() - tail.size()) / unit.size() : 1;
    out.reserve(head.size() + count * unit.size() + tail.size());
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    out += tail;
    return out;
}

// The growth shapes.

std::string deepNesting(std::size_t size) {
    // A start tag of three bytes and an end tag of four make seven bytes per level, so 1 MB is
    // 149796 levels deep.
    std::size_t depth = size / 7;
    std::string out;
    out.reserve(depth * 7);
    for (std::size_t i = 0; i < depth; ++i)
        out += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        out += "</a>";
    return out;
}

std::string emptyChildren(std::size_t size) {
    return repeated("<r>", "<c/>", "</r>", size);
}

std::string blankRuns(std::size_t size) {
    return repeated("<r>", "<c/> \r\n\t  ", "</r>", size);
}

std::string longBlankValues(std::size_t size) {
    // Each unit is 4005 bytes, nearly all of it one run of spaces, so 1 MB holds 261 such runs.
    return repeated("<r>", std::string(4000, ' ') + "\n<c/>", "</r>", size);
}

std::string manyAttributes(std::size_t size) {
    std::string out = "<r";
    out.reserve(size + 64);
    // The counter makes every attribute name different, so the element has no duplicates, while
    // the values repeat after 1000. The size is checked before each attribute, so the text passes
    // it by less than the 64 spare bytes.
    for (std::size_t i = 0; out.size() < size; ++i) {
        out += " a";
        appendNumber(out, i);
        out += "=\"v";
        appendNumber(out, i % 1000);
        out += '"';
    }
    out += "/>";
    return out;
}

std::string denseEntities(std::size_t size) {
    const std::string unit = "&amp;x\\<&lt;\\\\&gt;&quot;y\\&apos;";
    // The same half serves as attribute value and as element text, so both ways of decoding get
    // equal work. The tags around the halves add 12 bytes to the size asked for.
    std::string half = repeated("", unit, "", size / 2);
    return "<r v=\"" + half + "\">" + half + "</r>";
}

std::string mismatchedEndTags(std::size_t size) {
    // These end tags match no open element, so shapes() sets forceParse for this entry.
    return repeated("<r>", "</x>", "</r>", size);
}

std::string commentsAndCData(std::size_t size) {
    return repeated("<r>", "<!-- note --><![CDATA[a<b]]>", "</r>", size);
}

std::string instructions(std::size_t size) {
    return repeated("<?xml version=\"1.0\"?><r>", "<?step n=\"1\" mode='fast'?><c/>", "</r>", size);
}

// HTML: paragraphs that each leave open a formatting element of its own
// attribute value, which the next one's start tag opens again.
std::string htmlFormattingThatDiffers(std::size_t size) {
    std::string out = "<!DOCTYPE html><body>";
    out.reserve(size + 64);
    for (std::size_t i = 0; out.size() < size; ++i) {
        out += "<p><b x=";
        // The number keeps the elements distinct. The HTML standard keeps at most three identical
        // formatting elements in its list of active ones, so equal values would stop that list
        // from growing.
        appendNumber(out, i);
        out += ">t</p>";
    }
    return out;
}

// Instructions whose attribute scan finds no space or '=' before the end of
// the text, as in a text cut short.
std::string instructionsScanningFar(std::size_t size) {
    return repeated("<?xml version=\"1.0\"?><r>", "<?t?x?>", "</r>", size);
}

// Document type declarations whose internal subset is never closed: each
// ends at its '[', and reading goes on inside the text its search passed.
std::string openDocumentTypeSubsets(std::size_t size) {
    return repeated("", "<!DOCTYPE a [", "<r/>", size);
}

} // namespace

std::string addressBook(std::size_t size) {
    Random random(7);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AddressBook>\n";
    out.reserve(size + 1024);
    // The size is checked only between records, so the last one is always whole and may run past
    // size; the spare 1024 bytes reserved above take it and the closing tag.
    for (std::size_t id = 1; out.size() < size; ++id) {
        const char* first = random.pick(firstNames);
        const char* last = random.pick(lastNames);
        out += "  <Person id=\"p";
        appendNumber(out, id);
        // below(3) is zero once in three draws, so about two thirds of the records are friends.
        out += random.below(3) ? "\" kind=\"friend\">\n" : "\" kind=\"work\">\n";
        out += "    <Name first=\"";
        out += first;
        out += "\" last=\"";
        out += last;
        out += "\"/>\n    <Email>";
        out += first;
        out += '.';
        appendNumber(out, id);
        out += "@example.org</Email>\n    <Phone type=\"mobile\">+1 555 ";
        // The offset fixes the number of digits: 1000 to 9999 here, and 10000 to 99999 for the zip
        // below.
        appendNumber(out, 1000 + random.below(9000));
        out += "</Phone>\n    <Address street=\"";
        appendNumber(out, 1 + random.below(200));
        out += ' ';
        out += random.pick(streets);
        out += "\" city=\"";
        out += random.pick(cities);
        out += "\" zip=\"";
        appendNumber(out, 10000 + random.below(90000));
        out += "\"/>\n";
        if (random.below(2))
            out += "    <Note>Met at &lt;XmlConf&gt; &amp; again at &quot;Lunch&quot;</Note>\n";
        out += "  </Person>\n";
    }
    out += "</AddressBook>\n";
    return out;
}

std::string textHeavy(std::size_t size) {
    Random random(11);
    std::string out = "<?xml version=\"1.0\"?>\n<book title=\"Rivers &amp; Hills\">\n";
    out.reserve(size + 8192);
    for (std::size_t chapter = 1; out.size() < size; ++chapter) {
        out += "<chapter n=\"";
        appendNumber(out, chapter);
        out += "\">\n<title>Chapter ";
        appendNumber(out, chapter);
        out += "</title>\n";
        // Checking the size here too stops a chapter early instead of adding up to 20 paragraphs
        // too many; the chapter and the book are still closed below.
        for (int para = 0; para < 20 && out.size() < size; ++para) {
            out += "<para>";
            // Gives 5 to 24 sentences, each of 6 to 19 words before its ending. Even the longest
            // paragraph stays under 4 KB, within the 8192 spare bytes reserved.
            std::size_t sentences = 5 + random.below(20);
            for (std::size_t s = 0; s < sentences; ++s)
                appendSentence(out, random, 6 + random.below(14));
            out += "</para>\n";
        }
        out += "</chapter>\n";
    }
    out += "</book>\n";
    return out;
}

std::string attributeHeavy(std::size_t size) {
    Random random(13);
    std::string out = "<?xml version=\"1.0\"?>\n<table>\n";
    out.reserve(size + 1024);
    for (std::size_t row = 0; out.size() < size; ++row) {
        out += "<row id=\"";
        appendNumber(out, row);
        out += '"';
        for (int column = 0; column < 12; ++column) {
            out += " c";
            appendNumber(out, static_cast<std::size_t>(column));
            out += "=\"";
            // Columns 3, 7 and 11 hold two words and the other nine a number below 100000, so a
            // row mixes short and longer values.
            if (column % 4 == 3) {
                out += random.pick(words);
                out += ' ';
                out += random.pick(words);
            } else {
                appendNumber(out, random.below(100000));
            }
            out += '"';
        }
        out += "/>\n";
    }
    out += "</table>\n";
    return out;
}

const std::vector<Input>& documents() {
    // The texts stay on the heap until the program ends, so a heapInUse() baseline has to be taken
    // after the first call.
    static const std::vector<Input> all = {
        realFile("freedesktop.org.xml", "/usr/share/mime/packages/freedesktop.org.xml",
                 "shared-mime-info"),
        realFile("iso_639-3.xml", "/usr/share/xml/iso-codes/iso_639-3.xml", "iso-codes"),
        {"address book", addressBook(documentSize), ""},
        {"text-heavy", textHeavy(documentSize), ""},
        {"attribute-heavy", attributeHeavy(documentSize), ""},
    };
    return all;
}

const std::vector<Shape>& shapes() {
    // The growth benchmark keeps references to these entries and compares their addresses to
    // recognise its cached text, so the list must not change once built. The flags follow the
    // field order of Shape: forceParse, asDocument, indentedOutput, html.
    static const std::vector<Shape> all = {
        {"deep nesting", deepNesting, false, false, false},
        {"empty children", emptyChildren, false, false, true},
        {"blank runs", blankRuns, false, false, true},
        {"long blank values", longBlankValues, false, false, true},
        {"many attributes", manyAttributes, false, false, true},
        {"dense entities", denseEntities, false, false, true},
        {"mismatched end tags", mismatchedEndTags, true, false, true},
        {"comments and CDATA", commentsAndCData, false, false, true},
        {"instructions", instructions, false, true, true},
        {"instructions, far scans", instructionsScanningFar, false, true, true},
        {"HTML, formatting that differs", htmlFormattingThatDiffers, false, true, true, true},
        {"open document type subsets", openDocumentTypeSubsets, false, true, true},
        // Half the text open elements, then misnested formatting elements
        // moved around a block again and again at that depth.
        {"HTML, misnesting deep inside",
         [](std::size_t size) {
             // For 1 MB, open takes half the size and leaves 104853 div elements open. The outer
             // call counts open as its head, so the misnested units fill only the other half. The
             // lambda captures nothing, as generate is a plain function pointer.
             const std::string open = repeated("<!DOCTYPE html><body>", "<div>", "", size / 2);
             return repeated(open, "<b><p>x</b></p>", "", size);
         },
         false, true, false, true},
    };
    return all;
}

} // namespace bench
