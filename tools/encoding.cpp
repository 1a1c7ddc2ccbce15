// Finding the encoding of a text and converting it to UTF-8, with iconv but
// for pages in windows-1252.
#include "encoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <iconv.h>

#include <tovelin/tree.h>

namespace tovelin::cli {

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
            << "', which tovelin does not read (it reads UTF-8, UTF-16, UTF-32, ISO-8859-1"
            << " and windows-1252)\n";
        return Declared::Refused;
    }
    return Declared::Convert;
}

// decodeText, where a page may go on with a U+FEFF after its byte order
// mark: browsers take only the first for a mark, and the second is text.
bool decodeMarkedText(std::string& text, const std::string& name, SourceEncoding& encoding,
                      bool secondMarkIsText, std::ostream& err) {
    const auto refusesSecondMark = [&](std::size_t at) {
        return !secondMarkIsText && reportSecondByteOrderMark(text, at, name, err);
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
    if (signature && !declarationFits(encoding.name, declaredName)) {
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

// The encoding that a meta element with these attributes names, if any:
// its charset attribute, or the charset of its content when it also says
// http-equiv="content-type".
DeclaredEncoding metaEncoding(const std::string& text,
                              const std::vector<TagAttribute>& attributes) {
    DeclaredEncoding fromContent;
    bool contentType = false;
    for (const TagAttribute& attribute : attributes) {
        if (attribute.name == "charset" && attribute.valueSize > 0)
            return {attribute.valueBegin, attribute.valueSize};
        if (attribute.name == "http-equiv")
            contentType = normalEncodingName(text.substr(attribute.valueBegin,
                                                         attribute.valueSize)) == "CONTENTTYPE";
        if (attribute.name == "content" && fromContent.begin == std::string::npos)
            fromContent = findCharsetInContent(text, attribute.valueBegin, attribute.valueSize);
    }
    return contentType ? fromContent : DeclaredEncoding();
}

// Where the first meta element of a page names its encoding, looked for as
// browsers look before they read the page: in its first 1024 bytes, past
// comments and the other tags.
DeclaredEncoding findMetaEncoding(const std::string& text) {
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
                const DeclaredEncoding found = metaEncoding(text, attributes);
                if (found.begin != std::string::npos)
                    return found;
            }
        } else if (text[at] == '<' && at + 1 < end &&
                   (text[at + 1] == '!' || text[at + 1] == '/' || text[at + 1] == '?')) {
            const std::size_t close = text.find('>', at + 1);
            at = close == std::string::npos ? end : close;
        }
        ++at;
    }
    return DeclaredEncoding();
}

// The encodings that browsers read pages in, by the names a meta element
// gives them (upper case, without '-' and '_'), as iconv names them. The
// Latin names all mean windows-1252 to browsers, and UTF-16 (which a meta
// element read in single bytes cannot truly name) means UTF-8.
struct PageEncodingName {
    const char* label;
    const char* encoding;
};

const PageEncodingName pageEncodings[] = {
    {"UTF8", "UTF-8"},
    {"UNICODE11UTF8", "UTF-8"},
    {"UTF16", "UTF-8"},
    {"UTF16LE", "UTF-8"},
    {"UTF16BE", "UTF-8"},
    {"WINDOWS1252", "WINDOWS-1252"},
    {"CP1252", "WINDOWS-1252"},
    {"XCP1252", "WINDOWS-1252"},
    {"ISO88591", "WINDOWS-1252"},
    {"ISO88591:1987", "WINDOWS-1252"},
    {"LATIN1", "WINDOWS-1252"},
    {"L1", "WINDOWS-1252"},
    {"USASCII", "WINDOWS-1252"},
    {"ASCII", "WINDOWS-1252"},
    {"US", "WINDOWS-1252"},
    {"ANSIX3.41968", "WINDOWS-1252"},
    {"CP819", "WINDOWS-1252"},
    {"IBM819", "WINDOWS-1252"},
    {"ISOIR100", "WINDOWS-1252"},
    {"CSISOLATIN1", "WINDOWS-1252"},
    {"ISO88592", "ISO-8859-2"},
    {"ISO88593", "ISO-8859-3"},
    {"ISO88594", "ISO-8859-4"},
    {"ISO88595", "ISO-8859-5"},
    {"ISO88596", "ISO-8859-6"},
    {"ISO88597", "ISO-8859-7"},
    {"ISO88598", "ISO-8859-8"},
    {"ISO88599", "WINDOWS-1254"},
    {"ISO885910", "ISO-8859-10"},
    {"ISO885911", "WINDOWS-874"},
    {"ISO885913", "ISO-8859-13"},
    {"ISO885914", "ISO-8859-14"},
    {"ISO885915", "ISO-8859-15"},
    {"ISO885916", "ISO-8859-16"},
    {"WINDOWS1250", "WINDOWS-1250"},
    {"WINDOWS1251", "WINDOWS-1251"},
    {"WINDOWS1253", "WINDOWS-1253"},
    {"WINDOWS1254", "WINDOWS-1254"},
    {"WINDOWS1255", "WINDOWS-1255"},
    {"WINDOWS1256", "WINDOWS-1256"},
    {"WINDOWS1257", "WINDOWS-1257"},
    {"WINDOWS1258", "WINDOWS-1258"},
    {"CP1250", "WINDOWS-1250"},
    {"CP1251", "WINDOWS-1251"},
    {"WINDOWS874", "WINDOWS-874"},
    {"TIS620", "WINDOWS-874"},
    {"KOI8R", "KOI8-R"},
    {"KOI8U", "KOI8-U"},
    {"IBM866", "CP866"},
    {"CP866", "CP866"},
    {"MACINTOSH", "MACINTOSH"},
    {"XMACCYRILLIC", "MACCYRILLIC"},
    {"SHIFTJIS", "CP932"},
    {"SJIS", "CP932"},
    {"MSKANJI", "CP932"},
    {"WINDOWS31J", "CP932"},
    {"XSJIS", "CP932"},
    {"EUCJP", "EUC-JP"},
    {"XEUCJP", "EUC-JP"},
    {"ISO2022JP", "ISO-2022-JP"},
    {"EUCKR", "CP949"},
    {"KSC56011987", "CP949"},
    {"WINDOWS949", "CP949"},
    {"GB2312", "GBK"},
    {"GBK", "GBK"},
    {"XGBK", "GBK"},
    {"CHINESE", "GBK"},
    {"GB18030", "GB18030"},
    {"BIG5", "BIG5-HKSCS"},
    {"BIG5HKSCS", "BIG5-HKSCS"},
};

// The encoding, as iconv names it, in which browsers read a page whose meta
// element names label; null when browsers read no such encoding.
const char* pageEncodingOf(const std::string& label) {
    std::size_t begin = 0;
    std::size_t end = label.size();
    while (begin < end && isHtmlSpace(label[begin]))
        ++begin;
    while (end > begin && isHtmlSpace(label[end - 1]))
        --end;
    const std::string normal = normalEncodingName(label.substr(begin, end - begin));
    for (const PageEncodingName& known : pageEncodings) {
        if (normal == known.label)
            return known.encoding;
    }
    return nullptr;
}

// An XML declaration at the start of a page that names another encoding
// than UTF-8 is made to name UTF-8, as the page is written in UTF-8.
void declareUtf8(std::string& text) {
    const DeclaredEncoding declared = findDeclaredEncoding(text, 0);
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

bool convertPage(std::string& text, const char* from, const std::string& name,
                 SourceEncoding& encoding, std::ostream& err) {
    encoding.name = from;
    if (encoding.name == "WINDOWS-1252") {
        convertWindows1252Page(text);
        return true;
    }
    std::string problem;
    if (convertToUtf8(text, encoding.name.c_str(), 0, problem))
        return true;
    err << name << ": " << problem << '\n';
    return false;
}

} // namespace

bool decodePage(std::string& text, const std::string& name, SourceEncoding& encoding,
                std::ostream& err) {
    const Signature* signature = findSignature(text);
    const bool byteOrderMark =
        (signature && signature->byteOrderMark) || text.compare(0, 3, utf8ByteOrderMark) == 0;
    const DeclaredEncoding meta = byteOrderMark ? DeclaredEncoding() : findMetaEncoding(text);
    bool decoded = true;
    if (meta.begin != std::string::npos) {
        const std::string label = text.substr(meta.begin, meta.size);
        const char* from = pageEncodingOf(label);
        if (!from) {
            err << name << ": the page is in the encoding '" << label
                << "', which tovelin does not read\n";
            return false;
        }
        if (std::string_view(from) != "UTF-8")
            decoded = convertPage(text, from, name, encoding, err);
    } else if (!byteOrderMark && findDeclaredEncoding(text, 0).begin == std::string::npos &&
               !isUtf8(text)) {
        // A page that names no encoding and is not UTF-8 browsers read as
        // windows-1252.
        decoded = convertPage(text, "WINDOWS-1252", name, encoding, err);
    } else {
        decoded = decodeMarkedText(text, name, encoding, true, err);
    }
    if (!decoded)
        return false;
    declareUtf8(text);
    return true;
}

bool pageNamesUtf8(const std::string& start) {
    const DeclaredEncoding meta = findMetaEncoding(start);
    return meta.begin != std::string::npos && namesUtf8(start.substr(meta.begin, meta.size));
}

void declareUtf8InMetaElements(XmlNode& page) {
    std::vector<XmlNode*> pending{&page};
    while (!pending.empty()) {
        XmlNode& node = *pending.back();
        pending.pop_back();
        pending.insert(pending.end(), node.children.begin(), node.children.end());
        if (node.kind != NodeKind::Element || node.name != "meta")
            continue;
        XmlAttribute* charset = nullptr;
        XmlAttribute* content = nullptr;
        bool contentType = false;
        for (XmlAttribute* attribute : node.attributes) {
            if (attribute->name == "charset" && !attribute->value.empty() && !charset)
                charset = attribute;
            else if (attribute->name == "content" && !content)
                content = attribute;
            else if (attribute->name == "http-equiv")
                contentType = normalEncodingName(attribute->value) == "CONTENTTYPE";
        }
        if (charset) {
            if (!namesUtf8(charset->value))
                charset->value = "UTF-8";
        } else if (contentType && content) {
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
            if (quoted || !namesUtf8(value.substr(named.begin, named.size)))
                value.replace(named.begin, named.size, "UTF-8");
        }
    }
}

} // namespace tovelin::cli
