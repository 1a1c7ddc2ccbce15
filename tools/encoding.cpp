// Finding the encoding of a text and converting it to UTF-8, with iconv but
// for pages in windows-1252.
#include "encoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <iconv.h>

#include <tovelin/tree.h>

namespace tovelin::cli {

std::string asciiLowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The UTF-8 character that begins at p, before end: its length, with its
// code point in c; 0 when the bytes there are not one (cut short, overlong,
// a surrogate or past U+10FFFF).
std::size_t readUtf8(const unsigned char* p, const unsigned char* end, char32_t& c) {
    std::size_t length = 0;
    char32_t least = 0;
    if (*p < 0x80) {
        c = *p;
        return 1;
    } else if ((*p & 0xE0) == 0xC0) {
        length = 2, least = 0x80, c = *p & 0x1F;
    } else if ((*p & 0xF0) == 0xE0) {
        length = 3, least = 0x800, c = *p & 0x0F;
    } else if ((*p & 0xF8) == 0xF0) {
        length = 4, least = 0x10000, c = *p & 0x07;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[k] & 0x3F);
    }
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return c < least || c > 0x10FFFF || surrogate ? 0 : length;
}

namespace {

// Where the value of the encoding pseudo-attribute of an XML declaration at
// the start of text stands; npos when there is none.
struct DeclaredEncoding {
    std::size_t begin = std::string::npos;
    std::size_t size = 0;
};

DeclaredEncoding findDeclaredEncoding(const std::string& text, std::size_t start) {
    DeclaredEncoding found;
    if (text.compare(start, 5, "<?xml") != 0 || start + 5 >= text.size() ||
        !isXmlSpace(text[start + 5]))
        return found;
    const std::size_t end = text.find("?>", start);
    if (end == std::string::npos)
        return found;
    // The pseudo-attributes, name="value" or name='value', one after the
    // other: "encoding" inside another one's value names nothing.
    const auto skipSpace = [&](std::size_t at) {
        while (at < end && isXmlSpace(text[at]))
            ++at;
        return at;
    };
    std::size_t at = skipSpace(start + 5);
    while (at < end) {
        const std::size_t name = at;
        while (at < end && text[at] != '=' && !isXmlSpace(text[at]))
            ++at;
        const std::size_t nameEnd = at;
        at = skipSpace(at);
        if (at >= end || text[at] != '=')
            return found;
        at = skipSpace(at + 1);
        if (at >= end || (text[at] != '"' && text[at] != '\''))
            return found;
        const std::size_t close = text.find(text[at], at + 1);
        if (close == std::string::npos || close > end)
            return found;
        if (text.compare(name, nameEnd - name, "encoding") == 0) {
            found.begin = at + 1;
            found.size = close - at - 1;
            return found;
        }
        at = skipSpace(close + 1);
    }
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

// Whether an encoding name names UTF-8.
bool namesUtf8(const std::string& name) {
    return normalEncodingName(name) == "UTF8";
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

// The signature that text begins with; null when it begins with none.
const Signature* findSignature(const std::string& text) {
    for (const Signature& signature : signatures) {
        if (text.compare(0, signature.bytes.size(), signature.bytes.data(),
                         signature.bytes.size()) == 0)
            return &signature;
    }
    return nullptr;
}

// Whether an XML declaration naming declared fits a text that its byte order
// mark or first bytes show to be in detected (as iconv names it). The name
// of the family fits, and the exact name; UTF-8 fits too, as XML readers
// take a declaration left saying UTF-8 in a file saved as UTF-16.
bool declarationFits(const std::string& detected, const std::string& declared) {
    const std::string normal = normalEncodingName(declared);
    const std::string exact = normalEncodingName(detected); // as "UTF16LE"
    const std::string family = exact.substr(0, 5);          // "UTF16", "UTF32" or "UTF8"
    if (normal == "UTF8" || normal == exact || normal == family)
        return true;
    return (family == "UTF16" && (normal == "UCS2" || normal == "ISO10646UCS2")) ||
           (family == "UTF32" && (normal == "UCS4" || normal == "ISO10646UCS4"));
}

void reportMismatch(std::ostream& err, const std::string& name, const std::string& detected,
                    bool byteOrderMark, const std::string& declared) {
    err << name << ": the text is in " << detected
        << (byteOrderMark ? " by its byte order mark" : " by its first bytes")
        << ", but its XML declaration says '" << declared << "'\n";
}

// A byte order mark read as a character after the first one: the text
// then begins with a character that no reader takes for a mark.
bool reportSecondByteOrderMark(const std::string& text, std::size_t at, const std::string& name,
                               std::ostream& err) {
    if (text.compare(at, 3, utf8ByteOrderMark) != 0)
        return false;
    err << name << ": a second byte order mark follows the first\n";
    return true;
}

enum class Declared { Utf8, Convert, Refused };

// Reads the encoding that the XML declaration of a text in single bytes
// names into encoding. Utf8 when the text is read as it is, Convert when it
// is to be converted from encoding.name, and Refused once the reason has
// been written to err.
Declared readDeclaredEncoding(const std::string& text, const std::string& name,
                              SourceEncoding& encoding, std::ostream& err) {
    encoding.utf8ByteOrderMark = text.compare(0, 3, utf8ByteOrderMark) == 0;
    const DeclaredEncoding declared =
        findDeclaredEncoding(text, encoding.utf8ByteOrderMark ? 3 : 0);
    if (declared.begin == std::string::npos)
        return Declared::Utf8;
    const std::string declaredName = text.substr(declared.begin, declared.size);
    if (encoding.utf8ByteOrderMark) {
        if (declarationFits("UTF-8", declaredName))
            return Declared::Utf8;
        reportMismatch(err, name, "UTF-8", true, declaredName);
        return Declared::Refused;
    }
    const std::string normal = normalEncodingName(declaredName);
    if (normal == "UTF8")
        return Declared::Utf8;
    if (normal == "USASCII" || normal == "ASCII") {
        // Checked byte by byte, and declared UTF-8 once read, since the
        // output may hold characters that character references wrote.
        encoding.name = "ASCII";
    } else if (normal == "ISO88591" || normal == "LATIN1" || normal == "L1") {
        encoding.name = "ISO-8859-1";
    } else if (normal == "WINDOWS1252" || normal == "CP1252") {
        encoding.name = "WINDOWS-1252";
    } else if (normal.rfind("UTF16", 0) == 0 || normal.rfind("UTF32", 0) == 0) {
        err << name << ": the XML declaration says '" << declaredName
            << "', but the text is not written in it (it has no byte order mark, and its"
            << " declaration is in single bytes)\n";
        return Declared::Refused;
    } else {
        err << name << ": the text is in the encoding '" << declaredName
            << "', which tovelin does not read (it reads UTF-8, UTF-16, UTF-32, US-ASCII,"
            << " ISO-8859-1 and windows-1252)\n";
        return Declared::Refused;
    }
    return Declared::Convert;
}

// decodeText, or for a page the reading of one with a mark of UTF-16 or
// UTF-32: browsers take its encoding from the mark whatever an XML
// declaration says, and take only the first mark for one, so that a U+FEFF
// after it is text.
bool decodeMarkedText(std::string& text, const std::string& name, SourceEncoding& encoding,
                      bool page, std::ostream& err) {
    const auto refusesSecondMark = [&](std::size_t at) {
        return !page && reportSecondByteOrderMark(text, at, name, err);
    };
    std::size_t skip = 0;
    const Signature* signature = findSignature(text);
    if (signature) {
        encoding.name = signature->encoding;
        skip = signature->byteOrderMark ? signature->bytes.size() : 0;
    } else {
        const Declared declared = readDeclaredEncoding(text, name, encoding, err);
        if (declared == Declared::Utf8)
            return !(encoding.utf8ByteOrderMark && refusesSecondMark(3));
        if (declared == Declared::Refused)
            return false;
    }
    text.erase(0, skip);
    std::string problem;
    if (!convertToUtf8(text, encoding.name.c_str(), skip, problem)) {
        err << name << ": " << problem << '\n';
        return false;
    }
    if (skip > 0 && refusesSecondMark(0))
        return false;
    // The reading passes over a mark at the start of the text, which is now
    // the second one: a mark in UTF-8 in front keeps it as text.
    if (skip > 0 && text.compare(0, 3, utf8ByteOrderMark) == 0)
        text.insert(0, utf8ByteOrderMark);
    const DeclaredEncoding declared = findDeclaredEncoding(text, 0);
    if (declared.begin == std::string::npos)
        return true;
    const std::string declaredName = text.substr(declared.begin, declared.size);
    if (signature && !page && !declarationFits(encoding.name, declaredName)) {
        reportMismatch(err, name, encoding.name, signature->byteOrderMark, declaredName);
        return false;
    }
    text.replace(declared.begin, declared.size, "UTF-8");
    return true;
}

} // namespace

bool decodeText(std::string& text, const std::string& name, SourceEncoding& encoding,
                std::ostream& err) {
    return decodeMarkedText(text, name, encoding, false, err);
}

// ---------------------------------------------------------------------------
// HTML pages: browsers take the encoding from a byte order mark, else from a
// meta element near the start of the page.

namespace {

bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The first position from at, before end, that is not white space.
std::size_t skipHtmlSpace(const std::string& text, std::size_t at, std::size_t end) {
    while (at < end && isHtmlSpace(text[at]))
        ++at;
    return at;
}

bool startsWithNoCase(const std::string& text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    }
    return true;
}

// One attribute of a tag, as the look for the meta element reads it.
struct TagAttribute {
    std::string name; // in lower case
    std::size_t valueBegin = 0;
    std::size_t valueSize = 0;
};

// Reads the attribute at or after at, up to end; false at the tag's '>' or
// at end.
bool readTagAttribute(const std::string& text, std::size_t& at, std::size_t end,
                      TagAttribute& attribute) {
    while (at < end && (isHtmlSpace(text[at]) || text[at] == '/'))
        ++at;
    if (at >= end || text[at] == '>')
        return false;
    attribute = TagAttribute();
    do {
        attribute.name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++])));
    } while (at < end && !isHtmlSpace(text[at]) && text[at] != '/' && text[at] != '>' &&
             text[at] != '=');
    at = skipHtmlSpace(text, at, end);
    if (at >= end || text[at] != '=')
        return true;
    at = skipHtmlSpace(text, at + 1, end);
    if (at < end && (text[at] == '"' || text[at] == '\'')) {
        const std::size_t close = text.find(text[at], at + 1);
        if (close == std::string::npos || close >= end) {
            at = end;
            return false;
        }
        attribute.valueBegin = at + 1;
        attribute.valueSize = close - at - 1;
        at = close + 1;
        return true;
    }
    attribute.valueBegin = at;
    while (at < end && !isHtmlSpace(text[at]) && text[at] != '>')
        ++at;
    attribute.valueSize = at - attribute.valueBegin;
    return true;
}

// Where "charset=X" in the content of a meta element names X.
DeclaredEncoding findCharsetInContent(const std::string& text, std::size_t begin,
                                      std::size_t size) {
    DeclaredEncoding found;
    const std::size_t end = begin + size;
    for (std::size_t at = begin; at + 7 <= end; ++at) {
        if (!startsWithNoCase(text, at, "charset"))
            continue;
        std::size_t p = skipHtmlSpace(text, at + 7, end);
        if (p >= end || text[p] != '=')
            continue;
        p = skipHtmlSpace(text, p + 1, end);
        if (p < end && (text[p] == '"' || text[p] == '\'')) {
            const std::size_t close = text.find(text[p], p + 1);
            if (close == std::string::npos || close >= end)
                return found;
            found.begin = p + 1;
            found.size = close - p - 1;
            return found;
        }
        std::size_t q = p;
        while (q < end && !isHtmlSpace(text[q]) && text[q] != ';')
            ++q;
        if (q > p) {
            found.begin = p;
            found.size = q - p;
        }
        return found;
    }
    return found;
}

// A label that browsers know for the encoding of a page: the encoding it
// names, and the name iconv converts that under ("UTF-8" is read as it is,
// "WINDOWS-1252" by the table below, and "" is refused).
struct PageEncodingLabel {
    const char* label;
    const char* encoding;
    const char* iconvName;
};

const PageEncodingLabel pageEncodingLabels[] = {
#include "page_encoding_labels.inc"
};

// The encoding that browsers take label for: the label without the white
// space around it, matched letter for letter in any case of A-Z; null when
// they know no such label.
const PageEncodingLabel* pageEncodingOf(std::string_view label) {
    while (!label.empty() && isHtmlSpace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && isHtmlSpace(label.back()))
        label.remove_suffix(1);
    const std::string lower = asciiLowerCase(std::string(label));
    const auto* const end = std::end(pageEncodingLabels);
    const auto* found = std::lower_bound(
        std::begin(pageEncodingLabels), end, lower,
        [](const PageEncodingLabel& known, const std::string& key) { return key > known.label; });
    return found != end && lower == found->label ? found : nullptr;
}

// Whether a page's label names UTF-8 itself, which the output can keep.
bool labelNamesUtf8(std::string_view label) {
    const PageEncodingLabel* known = pageEncodingOf(label);
    return known && std::string_view(known->encoding) == "utf-8";
}

// Whether the value of an http-equiv attribute says "content-type".
bool saysContentType(std::string_view value) {
    return asciiLowerCase(std::string(value)) == "content-type";
}

// The encoding that a meta element with these attributes names, if any, and
// where its label stands. Only the first attribute of a name counts. A
// charset attribute decides alone; else the charset in the content counts
// when the element also says http-equiv="content-type". A label that
// browsers do not know makes them pass over the element.
struct MetaEncoding {
    const PageEncodingLabel* known = nullptr;
    DeclaredEncoding label;
};

MetaEncoding metaEncoding(const std::string& text, const std::vector<TagAttribute>& attributes) {
    MetaEncoding found;
    bool charsetAttribute = false;
    bool contentType = false;
    std::vector<std::string_view> seen;
    for (const TagAttribute& attribute : attributes) {
        if (std::find(seen.begin(), seen.end(), attribute.name) != seen.end())
            continue;
        seen.push_back(attribute.name);
        const std::string_view value(text.data() + attribute.valueBegin, attribute.valueSize);
        if (attribute.name == "charset") {
            charsetAttribute = true;
            found = {pageEncodingOf(value), {attribute.valueBegin, attribute.valueSize}};
        } else if (attribute.name == "http-equiv") {
            contentType = saysContentType(value);
        } else if (attribute.name == "content" && !charsetAttribute && !found.known) {
            const DeclaredEncoding named =
                findCharsetInContent(text, attribute.valueBegin, attribute.valueSize);
            if (named.begin != std::string::npos)
                found = {pageEncodingOf(std::string_view(text.data() + named.begin, named.size)),
                         named};
        }
    }
    return charsetAttribute || contentType ? found : MetaEncoding();
}

// The first meta element of a page that names an encoding browsers know,
// looked for as browsers look before they read the page: in its first 1024
// bytes, past comments and the other tags, and past meta elements whose
// label they do not know.
MetaEncoding findMetaEncoding(const std::string& text) {
    const std::size_t end = std::min<std::size_t>(text.size(), 1024);
    std::size_t at = 0;
    while (at < end) {
        if (text.compare(at, 4, "<!--") == 0) {
            const std::size_t close = text.find("-->", at + 2);
            at = close == std::string::npos ? end : close + 3;
            continue;
        }
        const bool meta = startsWithNoCase(text, at, "<meta") && at + 5 < end &&
                          (isHtmlSpace(text[at + 5]) || text[at + 5] == '/');
        const bool tag = text[at] == '<' && at + 1 < end &&
                         (std::isalpha(static_cast<unsigned char>(text[at + 1])) ||
                          (text[at + 1] == '/' && at + 2 < end &&
                           std::isalpha(static_cast<unsigned char>(text[at + 2]))));
        if (meta || tag) {
            at += meta ? 5 : 2;
            while (!meta && at < end && !isHtmlSpace(text[at]) && text[at] != '>')
                ++at;
            std::vector<TagAttribute> attributes;
            TagAttribute attribute;
            while (readTagAttribute(text, at, end, attribute))
                attributes.push_back(attribute);
            if (meta) {
                const MetaEncoding found = metaEncoding(text, attributes);
                if (found.known)
                    return found;
            }
        } else if (text[at] == '<' && at + 1 < end &&
                   (text[at + 1] == '!' || text[at + 1] == '/' || text[at + 1] == '?')) {
            const std::size_t close = text.find('>', at + 1);
            at = close == std::string::npos ? end : close;
        }
        ++at;
    }
    return MetaEncoding();
}

// An XML declaration at the start of a page (after a mark of UTF-8) that
// names another encoding than UTF-8 is made to name UTF-8, as the page is
// written in UTF-8.
void declareUtf8(std::string& text) {
    const bool marked = text.compare(0, 3, utf8ByteOrderMark) == 0;
    const DeclaredEncoding declared = findDeclaredEncoding(text, marked ? 3 : 0);
    if (declared.begin != std::string::npos &&
        !namesUtf8(text.substr(declared.begin, declared.size)))
        text.replace(declared.begin, declared.size, "UTF-8");
}

bool isUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    char32_t c = 0;
    while (p < end) {
        const std::size_t length = readUtf8(p, end, c);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Converts a page from windows-1252 as browsers read it. Every byte is a
// character there: the five that the encoding leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) read as the control characters of the same number,
// where iconv refuses them.
void convertWindows1252Page(std::string& text) {
    static const char16_t from0x80[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string converted;
    converted.reserve(text.size() + text.size() / 4);
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        appendUtf8(b >= 0x80 && b < 0xA0 ? from0x80[b - 0x80] : b, converted);
    }
    text = std::move(converted);
}

// The encodings of pages that give some characters more than one byte;
// every other one that iconv converts here gives each byte a character of
// its own.
bool isMultiByte(std::string_view encoding) {
    for (const char* multiByte :
         {"CP932", "EUC-JP", "ISO-2022-JP", "CP949", "GBK", "GB18030", "BIG5-HKSCS"}) {
        if (encoding == multiByte)
            return true;
    }
    return false;
}

// Where iconv's Mac tables read a byte otherwise than browsers do.
struct MacCharacter {
    const char* encoding;
    unsigned char byte;
    const char* browsersRead;
};

const MacCharacter macCharacters[] = {
    {"MACINTOSH", 0xC6, "\u2206"},   // INCREMENT, where iconv reads U+0394
    {"MACINTOSH", 0xF0, "\uF8FF"},   // the Apple logo, where iconv reads U+E01E
    {"MACCYRILLIC", 0xFF, "\u20AC"}, // the euro sign, where iconv reads U+00A4
};

// The character that each byte stands for in a single-byte encoding, as
// UTF-8, read by iconv one byte at a time; empty for a byte that the
// encoding leaves undefined. Reading a whole text, iconv's windows-1255 and
// windows-1258 join a letter and the combining mark after it into one
// character, where browsers read each byte as its own.
using ByteCharacters = std::array<std::string, 256>;

bool readByteCharacters(const char* encoding, ByteCharacters& characters) {
    iconv_t converter = iconv_open("UTF-8", encoding);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    for (std::size_t b = 0; b < characters.size(); ++b) {
        char byte = static_cast<char>(b);
        char* in = &byte;
        std::size_t inLeft = 1;
        char bytes[16];
        char* out = bytes;
        std::size_t outLeft = sizeof bytes;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // A second call hands over a character that iconv holds back,
        // waiting for a combining mark.
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
            iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1))
            characters[b].assign(bytes, out);
    }
    iconv_close(converter);
    for (const MacCharacter& mac : macCharacters) {
        if (std::string_view(encoding) == mac.encoding)
            characters[mac.byte] = mac.browsersRead;
    }
    return true;
}

// Converts a page in a single-byte encoding byte by byte, as browsers read
// it; false, with the reason in problem, when a byte is undefined there.
bool convertSingleBytePage(std::string& text, const char* encoding, std::string& problem) {
    ByteCharacters characters;
    if (!readByteCharacters(encoding, characters)) {
        problem = std::string("this system cannot convert ") + encoding + " text";
        return false;
    }
    std::string converted;
    converted.reserve(text.size() + text.size() / 2);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::string& character = characters[static_cast<unsigned char>(text[at])];
        if (character.empty()) {
            problem = "byte " + std::to_string(at + 1) + " is not valid " + encoding + " text";
            return false;
        }
        converted += character;
    }
    text = std::move(converted);
    return true;
}

bool convertPage(std::string& text, const char* from, const std::string& name,
                 SourceEncoding& encoding, std::ostream& err) {
    encoding.name = from;
    if (encoding.name == "WINDOWS-1252") {
        convertWindows1252Page(text);
        return true;
    }
    std::string problem;
    const bool converted = isMultiByte(encoding.name)
                               ? convertToUtf8(text, encoding.name.c_str(), 0, problem)
                               : convertSingleBytePage(text, encoding.name.c_str(), problem);
    if (!converted)
        err << name << ": " << problem << '\n';
    return converted;
}

// Reads the bytes of a page in the encoding known, which label names;
// false once the reason has been written to err.
bool decodeAsNamed(std::string& text, const PageEncodingLabel& known, const std::string& label,
                   const std::string& name, SourceEncoding& encoding, std::ostream& err) {
    const std::string_view from = known.iconvName;
    if (from.empty()) {
        err << name << ": the page names the encoding '" << label
            << "', which browsers read as the " << known.encoding
            << " encoding (the whole page as one U+FFFD): tovelin does not read it\n";
        return false;
    }
    if (from == "UTF-8") {
        encoding.name = known.iconvName;
        return true;
    }
    return convertPage(text, known.iconvName, name, encoding, err);
}

// The attributes of a meta element of a tree that name an encoding: the
// first charset and content, and whether it says http-equiv="content-type".
struct MetaAttributes {
    XmlAttribute* charset = nullptr;
    XmlAttribute* content = nullptr;
    bool contentType = false;
};

MetaAttributes metaAttributes(const XmlNode& meta) {
    MetaAttributes found;
    for (XmlAttribute* attribute : meta.attributes) {
        if (attribute->name == "charset" && !found.charset)
            found.charset = attribute;
        else if (attribute->name == "content" && !found.content)
            found.content = attribute;
        else if (attribute->name == "http-equiv")
            found.contentType = saysContentType(attribute->value);
    }
    return found;
}

// An encoding that browsers know, named in a tree by label.
struct NamedEncoding {
    const PageEncodingLabel* known = nullptr;
    std::string label;
};

// The encoding that a meta element of a tree names to browsers as they
// build the tree: its charset attribute's, else the content's when it
// says http-equiv="content-type"; a label they do not know names none.
NamedEncoding metaElementEncoding(const XmlNode& meta) {
    const MetaAttributes attributes = metaAttributes(meta);
    NamedEncoding named;
    if (attributes.charset) {
        named = {pageEncodingOf(attributes.charset->value), attributes.charset->value};
        if (named.known)
            return named;
    }
    if (!attributes.contentType || !attributes.content)
        return NamedEncoding();
    const std::string& value = attributes.content->value;
    const DeclaredEncoding found = findCharsetInContent(value, 0, value.size());
    if (found.begin == std::string::npos)
        return NamedEncoding();
    named.label = value.substr(found.begin, found.size);
    named.known = pageEncodingOf(named.label);
    return named;
}

// The encoding that the first meta element naming one browsers know names,
// in the tree of a page.
NamedEncoding firstMetaElementEncoding(const XmlNode& page) {
    std::vector<const XmlNode*> pending{&page};
    while (!pending.empty()) {
        const XmlNode& node = *pending.back();
        pending.pop_back();
        if (node.kind == NodeKind::Element && node.name == "meta") {
            const NamedEncoding named = metaElementEncoding(node);
            if (named.known)
                return named;
        }
        pending.insert(pending.end(), node.children.rbegin(), node.children.rend());
    }
    return NamedEncoding();
}

} // namespace

bool decodePage(std::string& text, const std::string& name, SourceEncoding& encoding,
                std::ostream& err) {
    const Signature* signature = findSignature(text);
    const bool byteOrderMark =
        (signature && signature->byteOrderMark) || text.compare(0, 3, utf8ByteOrderMark) == 0;
    const MetaEncoding meta = byteOrderMark ? MetaEncoding() : findMetaEncoding(text);
    // Without a byte order mark browsers take the encoding only tentatively,
    // and read the page again in the one that the first meta element of its
    // tree names, if another (readPageAgain). The bytes are kept while the
    // page is loaded only when the text read from them is another.
    encoding.tentative = !signature && !byteOrderMark;
    if (encoding.tentative)
        encoding.tentativeBytes = text;
    bool decoded = true;
    if (meta.known) {
        decoded = decodeAsNamed(text, *meta.known, text.substr(meta.label.begin, meta.label.size),
                                name, encoding, err);
    } else if (!signature) {
        // A page that names no encoding in a meta element browsers read as
        // windows-1252, whatever an XML declaration says; one in UTF-8 by its
        // mark, or that is UTF-8, is read as UTF-8.
        encoding.utf8ByteOrderMark = byteOrderMark;
        if (!byteOrderMark && !isUtf8(text))
            decoded = convertPage(text, "WINDOWS-1252", name, encoding, err);
    } else {
        decoded = decodeMarkedText(text, name, encoding, true, err);
    }
    if (!decoded)
        return false;
    if (encoding.tentativeBytes == text)
        std::string().swap(encoding.tentativeBytes);
    declareUtf8(text);
    return true;
}

PageReading readPageAgain(const XmlNode& page, std::string& text, const std::string& name,
                          SourceEncoding& encoding, std::ostream& err) {
    if (!encoding.tentative)
        return PageReading::Kept;
    const NamedEncoding named = firstMetaElementEncoding(page);
    if (!named.known || encoding.name == named.known->iconvName) {
        std::string().swap(encoding.tentativeBytes);
        return PageReading::Kept;
    }
    // Without kept bytes the text is the bytes, but for an XML declaration
    // made to name UTF-8, which reading them again makes it name too.
    if (!encoding.tentativeBytes.empty())
        text = std::move(encoding.tentativeBytes);
    encoding = SourceEncoding();
    if (!decodeAsNamed(text, *named.known, named.label, name, encoding, err))
        return PageReading::Failed;
    declareUtf8(text);
    return PageReading::ReadAgain;
}

bool pageNamesUtf8(const std::string& start) {
    const MetaEncoding meta = findMetaEncoding(start);
    return meta.known && std::string_view(meta.known->iconvName) == "UTF-8";
}

void declareUtf8InMetaElements(XmlNode& page) {
    std::vector<XmlNode*> pending{&page};
    while (!pending.empty()) {
        XmlNode& node = *pending.back();
        pending.pop_back();
        pending.insert(pending.end(), node.children.begin(), node.children.end());
        if (node.kind != NodeKind::Element || node.name != "meta")
            continue;
        const MetaAttributes attributes = metaAttributes(node);
        XmlAttribute* charset = attributes.charset;
        XmlAttribute* content = attributes.content;
        // Each label becomes UTF-8, a charset attribute's and the content's
        // both: readers that take the content in spite of the charset
        // attribute find UTF-8 there too. An empty charset names nothing.
        if (charset && !charset->value.empty() && !labelNamesUtf8(charset->value))
            charset->value = "UTF-8";
        if (attributes.contentType && content) {
            std::string& value = content->value;
            DeclaredEncoding named = findCharsetInContent(value, 0, value.size());
            if (named.begin == std::string::npos)
                continue;
            // Quotes around the name go too: written inside the attribute's
            // own quotes they would become references, which browsers do
            // not read there.
            const bool quoted = named.begin > 0 && named.begin + named.size < value.size() &&
                                (value[named.begin - 1] == '"' || value[named.begin - 1] == '\'');
            if (quoted) {
                --named.begin;
                named.size += 2;
            }
            if (quoted || !labelNamesUtf8(std::string_view(value).substr(named.begin, named.size)))
                value.replace(named.begin, named.size, "UTF-8");
        }
    }
}

} // namespace tovelin::cli
