// Runs the tovelin program on a text given as its standard input, with the
// command and options that the first two bytes choose, and checks what every
// run must give: an exit status the program documents, no message from a
// check that succeeded, and output that the program reads back. Formatted
// standard XML, with its values encoded, must come back byte for byte when
// formatted again with the same options: the text is converted to UTF-8 and
// its tree written once, so a second pass has nothing left to change. Not
// with --trim, which trims a value before its references are decoded, so
// that white space a reference gave at either end goes only in a second
// pass.
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "cli.h"
#include "fuzz_cases.h"

namespace tovelin::fuzz {

namespace {

struct Run {
    int status;
    std::string out;
    std::string err;
};

Run runProgram(const std::vector<std::string>& args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::run(args, in, out, err);
    return {status, out.str(), err.str()};
}

enum class Reading { Standard, Lenient, LenientDocument, Html };

// The options that byte `reading` chooses, after the command.
std::vector<std::string> readingOptions(std::uint8_t byte, Reading& reading) {
    reading = static_cast<Reading>((byte >> 2) & 3);
    std::vector<std::string> options;
    if (reading == Reading::Lenient || reading == Reading::LenientDocument)
        options.push_back("--lenient");
    if (reading == Reading::LenientDocument)
        options.push_back("--document");
    if (reading == Reading::Html)
        options.push_back("--html");
    const char* flags[] = {"--lossy", "--trim", "--force", "--no-escape"};
    for (int bit = 0; bit < 4; ++bit) {
        if (byte & (1u << (bit + 4)))
            options.push_back(flags[bit]);
    }
    return options;
}

std::vector<std::string> writingOptions(std::uint8_t byte, bool& encoded) {
    std::vector<std::string> options;
    const char* flags[] = {"--one-line", "--crlf", "--indent=2", "--quote='", "--no-encode"};
    for (int bit = 0; bit < 5; ++bit) {
        if (byte & (1u << bit))
            options.push_back(flags[bit]);
    }
    encoded = !(byte & (1u << 4));
    return options;
}

const char* findName(std::uint8_t byte) {
    const char* names[] = {"a", "b", "p", "div", "x:y", "#COMMENT", "", "body"};
    return names[byte >> 5];
}

void append(std::vector<std::string>& args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
}

} // namespace

void checkCliInput(const std::uint8_t* data, std::size_t size) {
    if (size < cliHeaderSize)
        return;
    Reading reading;
    const std::vector<std::string> readOptions = readingOptions(data[0], reading);
    const bool trimmed = data[0] & 0x20;
    bool encoded;
    const std::vector<std::string> writeOptions = writingOptions(data[1], encoded);
    const std::string input(reinterpret_cast<const char*>(data) + cliHeaderSize,
                            size - cliHeaderSize);

    std::vector<std::string> args;
    switch (data[0] & 3) {
    case 0:
    case 1:
        args = {"format"};
        break;
    case 2:
        args = {"check"};
        break;
    default:
        args = {"find", findName(data[1])};
        break;
    }
    append(args, readOptions);
    append(args, writeOptions);
    args.push_back("-");

    const Run first = runProgram(args, input);
    require(first.status >= 0 && first.status <= 2, "an exit status the program does not give");
    if (args[0] == "check")
        require(first.status != 0 || first.err.empty(), "a message from a check that succeeded");
    if (args[0] != "format" || first.status != 0)
        return;

    // The output is text the program reads; standard XML comes back as it is.
    const Run second = runProgram(args, first.out);
    if (reading == Reading::Standard && encoded)
        require(second.status == 0, "formatted output that does not load again");
    if (reading == Reading::Html)
        require(second.status == 0 ||
                    second.err.find("which tovelin does not read") != std::string::npos,
                "a formatted page that does not load again");
    if (reading == Reading::Standard && encoded && !trimmed)
        require(second.out == first.out, "formatting the output again changed it");
}

} // namespace tovelin::fuzz
