// Finding the encoding of a text and converting it to UTF-8 with iconv.
#include "encoding.h"

#include <cctype>
#include <cerrno>
#include <ostream>
#include <string>
#include <string_view>

#include <iconv.h>

namespace tovelin::cli {

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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

const char utf8ByteOrderMark[] = "\xEF\xBB\xBF";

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

} // namespace

bool decodeText(std::string& text, const std::string& name, SourceEncoding& encoding,
                std::ostream& err) {
    std::size_t skip = 0;
    const Signature* signature = findSignature(text);
    if (signature) {
        encoding.name = signature->encoding;
        skip = signature->byteOrderMark ? signature->bytes.size() : 0;
    } else {
        const Declared declared = readDeclaredEncoding(text, name, encoding, err);
        if (declared == Declared::Utf8)
            return !(encoding.utf8ByteOrderMark && reportSecondByteOrderMark(text, 3, name, err));
        if (declared == Declared::Refused)
            return false;
    }
    text.erase(0, skip);
    std::string problem;
    if (!convertToUtf8(text, encoding.name.c_str(), skip, problem)) {
        err << name << ": " << problem << '\n';
        return false;
    }
    if (skip > 0 && reportSecondByteOrderMark(text, 0, name, err))
        return false;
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

} // namespace tovelin::cli
