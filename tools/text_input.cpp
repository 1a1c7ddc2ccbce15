// Reading a whole file, or standard input, as UTF-8 text: the bytes, their
// conversion, and the refusal of a text that holds a NUL byte or, for
// standard XML, anything else that is not a character of XML text.
#include "text_input.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include <tovelin/tovelin.h>

namespace tovelin::cli {
namespace {

// Appends the rest of a stream to text in large chunks; false on a read
// error, with errno saying which when the stream's read set it.
bool readStream(std::istream& in, std::string& text) {
    constexpr std::size_t chunk = 1 << 16;
    std::size_t used = text.size();
    errno = 0;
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

// Reads the bytes of path (standard input for "-") into text. Returns false
// once the reason has been written to err.
bool readBytes(const std::string& path, std::istream& in, std::string& text, std::ostream& err) {
    if (path == "-") {
        if (!readStream(in, text)) {
            err << "tovelin: cannot read standard input";
            if (errno != 0)
                err << ": " << std::strerror(errno);
            err << '\n';
            return false;
        }
        return true;
    }
    std::string problem;
    if (!readFile(path, text, problem)) {
        err << "tovelin: " << problem << '\n';
        return false;
    }
    return true;
}

// Whether text holds a NUL byte, which no XML text does and the library
// does not read in a page either; says where to err. One near the start of
// a text that was not read as UTF-16 or UTF-32 may be a sign of such text
// without its byte order mark, which the message then says.
bool reportNulByte(const std::string& name, const std::string& text, TextKind kind,
                   const SourceEncoding& encoding, std::ostream& err) {
    const void* nul = std::memchr(text.data(), 0, text.size());
    if (!nul)
        return false;
    const TextLocation at = locate(text.c_str(), static_cast<const char*>(nul));
    const bool page = kind == TextKind::Page;
    err << name << ':' << at.line << ':' << at.column << ": the text holds a NUL byte, "
        << (page ? "which tovelin does not read in a page" : "so it is not XML text");
    const bool wide =
        encoding.name.rfind("UTF-16", 0) == 0 || encoding.name.rfind("UTF-32", 0) == 0;
    if (!wide && static_cast<const char*>(nul) - text.data() < 4)
        err << (page ? " (a page in UTF-16 or UTF-32 needs a byte order mark)"
                     : " (UTF-16 and UTF-32 text needs a byte order mark or an XML declaration)");
    err << '\n';
    return true;
}

// Whether XML text may hold the character c.
bool isXmlCharacter(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether text holds bytes that are not UTF-8, or a character that XML text
// may not hold (a control character, U+FFFE, U+FFFF); says where to err.
bool reportNonXmlCharacter(const std::string& name, const std::string& text, std::ostream& err) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    for (const unsigned char* p = begin; p < end;) {
        if (*p >= 0x20 && *p < 0x80) {
            ++p;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = readUtf8(p, end, c);
        if (length > 0 && isXmlCharacter(c)) {
            p += length;
            continue;
        }
        const TextLocation at = locate(text.c_str(), text.c_str() + (p - begin));
        err << name << ':' << at.line << ':' << at.column << ": ";
        char code[16];
        if (length == 0) {
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(*p));
            err << "byte " << code << " is not valid UTF-8 text\n";
        } else {
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            err << "the text holds " << code << ", which is not a character of XML text\n";
        }
        return true;
    }
    return false;
}

} // namespace

std::string displayName(const std::string& path) {
    return path == "-" ? "<stdin>" : path;
}

bool readText(const std::string& path, std::istream& in, TextKind kind, std::string& text,
              SourceEncoding& encoding, std::ostream& err) {
    const std::string name = displayName(path);
    const bool decoded = readBytes(path, in, text, err) &&
                         (kind == TextKind::Page ? decodePage(text, name, encoding, err)
                                                 : decodeText(text, name, encoding, err));
    const bool xmlCharactersOnly = kind == TextKind::StandardXml;
    return decoded && !reportNulByte(name, text, kind, encoding, err) &&
           !(xmlCharactersOnly && reportNonXmlCharacter(name, text, err));
}

} // namespace tovelin::cli
