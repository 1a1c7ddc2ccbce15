// The tovelin command-line program, run in-process: each case gives the
// arguments and standard input, and expects the exit status and the exact
// texts written to standard output and standard error.
#include "cli.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tovelin/tovelin.h>

namespace {

// Argument mistakes print this line after their own "tovelin: ..." message, so the tables build
// the expected text as std::string(message) + usage; two plain literals could not be joined with
// +. The help text begins with it too, which HelpGoesToStandardOutput relies on.
const char usage[] = "usage: tovelin (format [-i] | check | find NAME) [OPTIONS] FILE...\n";
// Expected where a load fails without a place to point at, which is why it has no line and column.
// The table uses it for the empty text, for text without markup, for a document of comments and
// instructions alone, and for text that stops inside a start tag or in text after a child. The
// status with it is 1.
const char noElement[] = "<stdin>: the load failed without recording an error: the text holds"
                         " no element, ends inside a start tag, or ends in text that an open"
                         " element cannot take\n";
// Expected for "</a>" as the whole input, read as an element or as a document. The text does hold
// a tag, so the message differs from noElement, but there is no line and column here either.
const char unnamed[] = "<stdin>: no element was read: an end tag, or a start tag without a"
                       " name, stands where the top element should\n";

// What one run leaves behind. runCli fills it by position, so a change in the order of the fields
// has to be made there too.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the program inside the test process on string streams, so no process is started and nothing
// reaches the real standard streams. The input is a std::string and not a C string, so bytes after
// a NUL still arrive. Tests that name a file leave it out, and standard input is then at its end
// from the start.
Outcome runCli(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    // The arguments start with the command, without a program name in front. The call has its own
    // statement because the texts can be taken from the streams only after it has returned.
    const int status = tovelin::cli::run(args, in, out, err);
    return {status, out.str(), err.str()};
}

// One row of the tables for CliCaseTest. The rows are filled by position: name, arguments,
// standard input, status, standard output, standard error.
struct CliCase {
    // Becomes the last part of the test's name. GoogleTest accepts letters, digits and underscores
    // there and refuses a name that comes twice within one instantiation, so a new row needs a
    // name of its own in its table.
    const char* name;
    std::vector<std::string> args;
    // A row whose input holds a NUL byte has to build this with an explicit length, as in
    // std::string("<\0p\0>\0", 6). From a plain literal the text would end at the first NUL, after
    // one byte.
    std::string input;
    int status;
    std::string out;
    std::string err;
};

// GoogleTest prints a parameter through this operator when it lists or reports a test; without it,
// it would dump the bytes of the struct. It has to stay in the namespace of CliCase, where
// argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const CliCase& c) {
    return os << c.name;
}

// One fixture and one test body serve three tables: cliCases, dialectCases and htmlCases are each
// instantiated below under a prefix of their own.
class CliCaseTest : public testing::TestWithParam<CliCase> {};

TEST_P(CliCaseTest, WritesExpectedTexts) {
    const CliCase& c = GetParam();
    const Outcome got = runCli(c.args, c.input);
    // The three checks are EXPECT and not ASSERT, so that a wrong output still shows the error
    // text and the status, which often explain it. The comparisons are exact: a missing final line
    // break fails a row.
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.status, c.status);
}

// Text of single bytes as UTF-16LE, each byte a character.
std::string utf16le(const std::string& bytes) {
    std::string out;
    // A zero high byte after each byte is right for characters up to U+00FF, which is all that one
    // byte can stand for here: "<a" becomes 3C 00 61 00. The braces below make a string of the two
    // characters listed; with parentheses, c would be taken as a count of NULs.
    for (char c : bytes)
        out += std::string{c, '\0'};
    return out;
}

// Makes a line too long to be shown whole. In LongLineCutBefore, "<a>", 300 letters and "</b>" are
// 307 bytes, so the error stands at column 308. Of the text before it 60 characters are shown, 56
// letters and "</b>", after "...", and the caret follows 3 + 60 = 63 spaces. This and the next
// constant have to stay above cliCases: objects of one file are initialised in the order they are
// defined, and the table copies from them.
const std::string longName(300, 'y');
// The same for a line cut after the place. The error is at column 4, the "b" of "<a b"; 60
// characters are shown from there on, the "b" and 59 of the 200 letters, and "..." stands for the
// rest.
const std::string longAttribute(200, 'c');

// Lines and columns count from 1. A mismatched end tag is reported just past its end: "<a><b></a>"
// is 10 bytes long, so the place is 1:11 and the caret follows 10 spaces. The column counts bytes
// while the caret counts characters: in the row with "\xC3\xA9" as the element's name the column
// is 10, but the caret follows 8 spaces, since those two bytes show as one character. The caret
// line repeats a tab of the line above it, so that both lines indent alike.
const CliCase cliCases[] = {
    // format and its options
    {"Indented",
     {"format", "-"},
     "<a x='1'><b>t</b><c/></a>",
     0,
     "<a x=\"1\" >\n\t<b>t</b>\n\t<c/>\n</a>\n",
     ""},
    {"OneLine",
     {"format", "--one-line", "-"},
     "<a x='1'><b>t</b><c/></a>",
     0,
     "<a x=\"1\" ><b>t</b><c/></a>\n",
     ""},
    {"OptionAfterFile", {"format", "-", "--one-line"}, "<a><b/></a>", 0, "<a><b/></a>\n", ""},
    {"Quote", {"format", "--quote='", "-"}, "<a x=\"1\"/>", 0, "<a x='1' />\n", ""},
    {"EncodesByDefault", {"format", "-"}, "<a>1 &lt; 2</a>", 0, "<a>1 &lt; 2</a>\n", ""},
    {"NoEncode", {"format", "--no-encode", "-"}, "<a>1 &lt; 2</a>", 0, "<a>1 < 2</a>\n", ""},
    {"KeepsPadding", {"format", "-"}, "<a> t </a>", 0, "<a> t </a>\n", ""},
    {"Trim", {"format", "--trim", "-"}, "<a> t </a>", 0, "<a>t</a>\n", ""},
    {"RemovesEscapes", {"format", "--lenient", "-"}, "<a>x\\y</a>", 0, "<a>xy</a>\n", ""},
    {"NoEscape", {"format", "--no-escape", "-"}, "<a>x\\y</a>", 0, "<a>x\\y</a>\n", ""},
    {"Force",
     {"format", "--lenient", "--lossy", "--force", "-"},
     "<a><b></a>",
     0,
     "<a>\n\t<b/>\n</a>\n",
     ""},
    {"WithoutForce",
     {"format", "-"},
     "<a><b></a>",
     1,
     "",
     "<stdin>:1:11: '<b> ... </a>' is not wel-formed. (EndTagMismatch)\n"
     "<a><b></a>\n"
     "          ^\n"},
    {"ElementDropsSections",
     {"format", "--lenient", "--lossy", "-"},
     "<?xml version='1.0'?><!--c--><a/>",
     0,
     "<a/>\n",
     ""},
    {"Document",
     {"format", "--document", "-"},
     "<?xml version='1.0'?><!--c--><a/>",
     0,
     "<?xml version=\"1.0\" ?>\n<!--c-->\n<a/>\n",
     ""},

    // check
    {"CheckSucceeds", {"check", "-"}, "<a><b/></a>", 0, "", ""},
    {"Mismatch",
     {"check", "-"},
     "<a>\n  <b></c>\n</a>",
     1,
     "",
     "<stdin>:2:10: '<b> ... </c>' is not wel-formed. (EndTagMismatch)\n"
     "  <b></c>\n"
     "         ^\n"},
    {"CrLfCountsOnceAndTabsAlign",
     {"check", "-"},
     "<a>\r\n\t<b></c>\r\n</a>",
     1,
     "",
     "<stdin>:2:9: '<b> ... </c>' is not wel-formed. (EndTagMismatch)\n"
     "\t<b></c>\n"
     "\t       ^\n"},
    {"AttributeError",
     {"check", "-"},
     "<a b></a>",
     1,
     "",
     "<stdin>:1:4: <a> attribute has error  (AttributeError)\n"
     "<a b></a>\n"
     "   ^\n"},
    {"ElementNotClosed",
     {"check", "-"},
     "<a/ >",
     1,
     "",
     "<stdin>:1:4: Element must be closed. (ElementNotClosed)\n"
     "<a/ >\n"
     "   ^\n"},
    {"EndTagNotClosed",
     {"check", "-"},
     "<a></a",
     1,
     "",
     "<stdin>:1:6: it must be closed with </a> (EndTagNotClosed)\n"
     "<a></a\n"
     "     ^\n"},
    {"ColumnsInBytesCaretInCharacters",
     {"check", "-"},
     "<\xC3\xA9>x</b>",
     1,
     "",
     "<stdin>:1:10: '<\xC3\xA9> ... </b>' is not wel-formed. (EndTagMismatch)\n"
     "<\xC3\xA9>x</b>\n"
     "        ^\n"},
    {"LongLineCutBefore",
     {"check", "-"},
     "<a>" + longName + "</b>",
     1,
     "",
     "<stdin>:1:308: '<a> ... </b>' is not wel-formed. (EndTagMismatch)\n"
     "..." +
         std::string(56, 'y') + "</b>\n" + std::string(63, ' ') + "^\n"},
    {"LongLineCutAfter",
     {"check", "-"},
     "<a b" + longAttribute,
     1,
     "",
     "<stdin>:1:4: <a> attribute has error  (AttributeError)\n"
     "<a b" +
         std::string(59, 'c') + "...\n   ^\n"},
    {"DocumentError",
     {"check", "--document", "-"},
     "<?xml?>\n<a><b></a>",
     1,
     "",
     "<stdin>:2:11: '<b> ... </a>' is not wel-formed. (EndTagMismatch)\n"
     "<a><b></a>\n"
     "          ^\n"},
    {"EmptyText", {"check", "-"}, "", 1, "", noElement},
    {"NoMarkup", {"check", "-"}, "just words", 1, "", noElement},
    {"OnlySections", {"check", "--document", "-"}, "<!--c--><?pi?>", 1, "", noElement},
    {"EndsInsideStartTag", {"check", "-"}, "<a b='1'", 1, "", noElement},
    {"EndsInTextAfterLastChild", {"check", "--lenient", "-"}, "<a>x<b/>y", 1, "", noElement},
    {"EndTagFirst", {"check", "-"}, "</a>", 1, "", unnamed},
    {"EndTagFirstInDocument", {"check", "--document", "-"}, "</a>", 1, "", unnamed},

    // find
    {"Find", {"find", "y", "-"}, "<r><x><y k='v'>t</y></x></r>", 0, "<y k=\"v\" >t</y>\n", ""},
    {"FindBranchOnOneLine",
     {"find", "x", "--one-line", "-"},
     "<r><x><y k='v'>t</y></x></r>",
     0,
     "<x><y k=\"v\" >t</y></x>\n",
     ""},
    {"FindMissing",
     {"find", "z", "-"},
     "<r><x/></r>",
     1,
     "",
     "<stdin>: no node named 'z' below <r>\n"},
    {"FindSkipsTopElement",
     {"find", "r", "-"},
     "<r><x/></r>",
     1,
     "",
     "<stdin>: no node named 'r' below <r>\n"},
    {"FindFirstInDocumentOrder",
     {"find", "--one-line", "i", "-"},
     "<r><a><i n='1'/></a><i n='2'/></r>",
     0,
     "<i n=\"1\" />\n",
     ""},
    {"FindInFailedLoad",
     {"find", "x", "-"},
     "<r><x></r>",
     1,
     "",
     "<stdin>:1:11: '<x> ... </r>' is not wel-formed. (EndTagMismatch)\n"
     "<r><x></r>\n"
     "          ^\n"},
    // The column counts the bytes of a byte order mark, which the line shown
    // leaves out, so that the caret stands under the place.
    {"ErrorOnTheLineOfAByteOrderMark",
     {"check", "-"},
     "\xEF\xBB\xBF<r><x></r>",
     1,
     "",
     "<stdin>:1:14: '<x> ... </r>' is not wel-formed. (EndTagMismatch)\n"
     "<r><x></r>\n"
     "          ^\n"},

    // text that is not text
    {"NulByte",
     {"check", "-"},
     std::string("<a>\n <b>\0</b></a>", 16),
     2,
     "",
     "<stdin>:2:5: the text holds a NUL byte, so it is not XML text\n"},
    // A text converted from UTF-16 has its mark: a U+0000 near its start is
    // no sign of one missing.
    {"NulCharacterOfUtf16",
     {"check", "-"},
     std::string("\xFF\xFE<\0a\0>\0\0\0", 10),
     2,
     "",
     "<stdin>:1:4: the text holds a NUL byte, so it is not XML text\n"},
    {"NulCharacterOfAUtf16Page",
     {"check", "--html", "-"},
     std::string("\xFE\xFF\0<\0a\0>\0\0", 10),
     2,
     "",
     "<stdin>:1:4: the text holds a NUL byte, which tovelin does not read in a page\n"},

    // arguments
    {"NoArguments", {}, "", 2, "", std::string("tovelin: no command given\n") + usage},
    {"UnknownOption",
     {"--bogus", "format", "-"},
     "",
     2,
     "",
     std::string("tovelin: unknown option '--bogus'\n") + usage},
    {"UnknownCommand",
     {"frobnicate", "-"},
     "",
     2,
     "",
     std::string("tovelin: unknown command 'frobnicate'\n") + usage},
    {"MissingFile", {"format"}, "", 2, "", std::string("tovelin: format needs a FILE\n") + usage},
    {"FindMissingFile",
     {"find", "-"},
     "",
     2,
     "",
     std::string("tovelin: find needs a NAME and a FILE\n") + usage},
    {"ExtraArgument",
     {"format", "a.xml", "b.xml"},
     "",
     2,
     "",
     std::string("tovelin: unexpected argument 'b.xml' (format -i takes several files)\n") + usage},
    {"InPlaceOnlyForFormat",
     {"check", "-i", "a.xml"},
     "",
     2,
     "",
     std::string("tovelin: --in-place works with format only\n") + usage},
    {"InPlaceNotForStandardInput",
     {"format", "--in-place", "-"},
     "",
     2,
     "",
     std::string("tovelin: standard input cannot be formatted in place\n") + usage},
    {"IndentNeedsANumber",
     {"format", "--indent=x", "-"},
     "",
     2,
     "",
     std::string("tovelin: --indent takes a number of spaces from 0 to 64, as in --indent=2\n") +
         usage},

    // layout of the output
    {"CrLf",
     {"format", "--lenient", "--lossy", "--crlf", "-"},
     "<?xml version='1.0'?><a><b/></a>",
     0,
     "<a>\r\n\t<b/>\r\n</a>\r\n",
     ""},
    {"CrLfDocument",
     {"format", "--crlf", "--document", "-"},
     "<?xml version='1.0'?><a><b/></a>",
     0,
     "<?xml version=\"1.0\" ?>\r\n<a>\r\n\t<b/>\r\n</a>\r\n",
     ""},
    {"IndentBySpaces",
     {"format", "--indent=2", "-"},
     "<a><b><c/></b></a>",
     0,
     "<a>\n  <b>\n    <c/>\n  </b>\n</a>\n",
     ""},
    {"NoIndent", {"format", "--indent=0", "-"}, "<a><b/></a>", 0, "<a>\n<b/>\n</a>\n", ""},
    {"OneLineWithCrLf",
     {"format", "--one-line", "--crlf", "-"},
     "<a><b/></a>",
     0,
     "<a><b/></a>\r\n",
     ""},

    // encodings
    {"Utf8ByteOrderMark",
     {"format", "-"},
     "\xEF\xBB\xBF<a>\xC3\xA9</a>",
     0,
     "<a>\xC3\xA9</a>\n",
     ""},
    {"Latin1Declared",
     {"format", "--document", "-"},
     "<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xE9</a>",
     0,
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a>caf\xC3\xA9</a>\n",
     ""},
    {"Windows1252Declared",
     {"format", "--document", "-"},
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80 \x93q\x94</a>",
     0,
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a>\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D</a>\n",
     ""},
    {"UndefinedWindows1252Byte",
     {"check", "-"},
     "<?xml version='1.0' encoding='cp1252'?><a>\x81</a>",
     2,
     "",
     "<stdin>: byte 43 is not valid WINDOWS-1252 text\n"},
    {"UnknownEncoding",
     {"check", "-"},
     "<?xml version='1.0' encoding='Shift_JIS'?><a/>",
     2,
     "",
     "<stdin>: the text is in the encoding 'Shift_JIS', which tovelin does not read (it reads"
     " UTF-8, UTF-16, UTF-32, US-ASCII, ISO-8859-1 and windows-1252)\n"},
    {"Utf16DeclaredInSingleBytes",
     {"check", "-"},
     "<?xml version='1.0' encoding='UTF-16'?><a/>",
     2,
     "",
     "<stdin>: the XML declaration says 'UTF-16', but the text is not written in it (it has no"
     " byte order mark, and its declaration is in single bytes)\n"},
    {"Utf8MarkDeclaredLatin1",
     {"check", "-"},
     "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><a>\xC3\xA9</a>",
     2,
     "",
     "<stdin>: the text is in UTF-8 by its byte order mark, but its XML declaration says"
     " 'ISO-8859-1'\n"},
    {"Utf16MarkDeclaredLatin1",
     {"check", "-"},
     "\xFF\xFE" + utf16le("<?xml version='1.0' encoding='latin1'?><a/>"),
     2,
     "",
     "<stdin>: the text is in UTF-16LE by its byte order mark, but its XML declaration says"
     " 'latin1'\n"},
    {"Utf16DeclaredUtf32",
     {"check", "-"},
     utf16le("<?xml version='1.0' encoding='UTF-32'?><a/>"),
     2,
     "",
     "<stdin>: the text is in UTF-16LE by its first bytes, but its XML declaration says"
     " 'UTF-32'\n"},
    {"SecondByteOrderMark",
     {"check", "-"},
     "\xEF\xBB\xBF\xEF\xBB\xBF<a/>",
     2,
     "",
     "<stdin>: a second byte order mark follows the first\n"},
    {"SecondUtf16ByteOrderMark",
     {"check", "-"},
     "\xFF\xFE\xFF\xFE" + utf16le("<a/>"),
     2,
     "",
     "<stdin>: a second byte order mark follows the first\n"},
    {"AsciiDeclaredIsWrittenAsUtf8",
     {"format", "-"},
     "<?xml version='1.0' encoding='US-ASCII'?><a>caf&#233;</a>",
     0,
     "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<a>caf\xC3\xA9</a>\n",
     ""},
    // The declaration names its encoding in a pseudo-attribute of its own:
    // "encoding" inside the value of another one names nothing.
    {"EncodingInsideAnotherValueNamesNothing",
     {"format", "-"},
     "<?xml version='1.0' x='encoding=\"latin1\"'?><r>\xC3\xA9</r>",
     0,
     "<?xml version='1.0' x='encoding=\"latin1\"'?>\n<r>\xC3\xA9</r>\n",
     ""},
    {"AsciiDeclaredHoldsOtherBytes",
     {"check", "-"},
     "<?xml version='1.0' encoding='ASCII'?><a>caf\xC3\xA9</a>",
     2,
     "",
     "<stdin>: byte 45 is not valid ASCII text\n"},
    {"Latin1Undeclared",
     {"check", "-"},
     "<a>\n caf\xE9</a>",
     2,
     "",
     "<stdin>:2:5: byte 0xE9 is not valid UTF-8 text\n"},
    {"Utf8CutShort",
     {"check", "-"},
     "<a>\xE2\x82</a>",
     2,
     "",
     "<stdin>:1:4: byte 0xE2 is not valid UTF-8 text\n"},
    {"Utf8Overlong",
     {"check", "-"},
     "<a t='\xC0\xBC'/>",
     2,
     "",
     "<stdin>:1:7: byte 0xC0 is not valid UTF-8 text\n"},
    {"Utf8Surrogate",
     {"check", "-"},
     "<a>\xED\xA0\x80</a>",
     2,
     "",
     "<stdin>:1:4: byte 0xED is not valid UTF-8 text\n"},
    {"Utf8PastTheLastCharacter",
     {"check", "-"},
     "<a>\xF4\x90\x80\x80</a>",
     2,
     "",
     "<stdin>:1:4: byte 0xF4 is not valid UTF-8 text\n"},
    {"ControlCharacter",
     {"check", "-"},
     "<a>\xF0\x9F\x98\x80\x01</a>",
     2,
     "",
     "<stdin>:1:8: the text holds U+0001, which is not a character of XML text\n"},
    {"NonCharacterFromLatin1",
     {"check", "-"},
     "<?xml version='1.0' encoding='latin1'?><a>\xE9\x1B</a>",
     2,
     "",
     "<stdin>:1:44: the text holds U+001B, which is not a character of XML text\n"},
    {"NonCharacterFFFE",
     {"check", "-"},
     "<a>\xEF\xBF\xBE</a>",
     2,
     "",
     "<stdin>:1:4: the text holds U+FFFE, which is not a character of XML text\n"},
    {"AllCharactersOfXmlText",
     {"format", "-"},
     "<a>\t\xC2\x85\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF</a>",
     0,
     "<a>\t\xC2\x85\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF</a>\n",
     ""},
    {"LenientReadingTakesTheBytes",
     {"format", "--lenient", "-"},
     "<a>caf\xE9\x01</a>",
     0,
     "<a>caf\xE9\x01</a>\n",
     ""},
    {"StandardInputTwice",
     {"check", "-", "-"},
     "<a/>",
     2,
     "",
     std::string("tovelin: standard input (-) can be read only once\n") + usage},
    {"Utf16WithoutMarkOrDeclaration",
     {"check", "-"},
     std::string("<\0a\0/\0>\0", 8),
     2,
     "",
     "<stdin>:1:2: the text holds a NUL byte, so it is not XML text (UTF-16 and UTF-32 text"
     " needs a byte order mark or an XML declaration)\n"},
    {"QuoteNeedsOneCharacter",
     {"format", "--quote=ab", "-"},
     "",
     2,
     "",
     std::string("tovelin: --quote takes \" or ', as in --quote=\"'\"\n") + usage},
    {"QuoteWithoutCharacter",
     {"format", "--quote", "-"},
     "",
     2,
     "",
     std::string("tovelin: --quote takes \" or ', as in --quote=\"'\"\n") + usage},
    {"QuoteNotAQuotationMark",
     {"format", "--quote=x", "-"},
     "",
     2,
     "",
     std::string("tovelin: --quote takes \" or ', as in --quote=\"'\"\n") + usage},
    {"QuoteLessThan",
     {"format", "--quote=<", "-"},
     "",
     2,
     "",
     std::string("tovelin: --quote takes \" or ', as in --quote=\"'\"\n") + usage},
    {"QuoteSpace",
     {"format", "--quote= ", "-"},
     "",
     2,
     "",
     std::string("tovelin: --quote takes \" or ', as in --quote=\"'\"\n") + usage},
};

// The statuses follow one scheme: 0 when the command did its work, 1 when the text was read but
// does not load, loses something or lacks the node looked for, and 2 when the arguments, the
// encoding or the characters keep the text from being read at all. The prefix makes names such as
// Cli/CliCaseTest.WritesExpectedTexts/Indented, which a test filter can pick out.
INSTANTIATE_TEST_SUITE_P(Cli, CliCaseTest, testing::ValuesIn(cliCases),
                         [](const testing::TestParamInfo<CliCase>& info) {
                             // Without this function GoogleTest would number the rows, and a row
                             // put in the middle would shift the names of those after it.
                             return std::string(info.param.name);
                         });

// Standard XML by default, the library's dialect with --lenient, and loads
// that leave something out refused unless --lossy.
const CliCase dialectCases[] = {
    {"StandardKeepsMixedText",
     {"format", "-"},
     "<p>Hello <b>world</b> again</p>",
     0,
     "<p>Hello <b>world</b> again</p>\n",
     ""},
    {"StandardKeepsInstructionsWhereTheyStand",
     {"format", "-"},
     "<a><?p x='1'?><b><?php echo \"<b>\"; ?></b></a>",
     0,
     "<a>\n\t<?p x=\"1\" ?>\n\t<b>\n\t\t<?php echo \"<b>\"; ?>\n\t</b>\n</a>\n",
     ""},
    {"StandardDecodesCharacterReferences",
     {"format", "-"},
     "<a t='&#60;'>&#x263A;</a>",
     0,
     "<a t=\"&lt;\" >\xE2\x98\xBA</a>\n",
     ""},
    {"StandardKeepsTheDocumentType",
     {"format", "-"},
     "<!DOCTYPE a [<!ENTITY e \">\">]>\n<a/>",
     0,
     "<!DOCTYPE a [<!ENTITY e \">\">]>\n<a/>\n",
     ""},
    {"StandardReadsBackslashesAsText",
     {"format", "-"},
     "<a p='C:\\'>C:\\</a>",
     0,
     "<a p=\"C:\\\" >C:\\</a>\n",
     ""},
    {"LenientRefusesDroppedText",
     {"format", "--lenient", "-"},
     "<a>x<b/>y</a>",
     1,
     "",
     "<stdin>:1:9: text after a child element is left out (--lossy to accept)\n"
     "<a>x<b/>y</a>\n        ^\n"},
    {"LossyAcceptsDroppedText",
     {"format", "--lenient", "--lossy", "-"},
     "<a>x<b/>y</a>",
     0,
     "<a>\n\t<b/>\n\tx\n</a>\n",
     ""},
    {"UnclosedElementIsNamed",
     {"check", "-"},
     "<r>\n<a>text",
     1,
     "",
     "<stdin>:1:1: <r> is never closed (--lossy to accept)\n<r>\n^\n"},
    {"SkippedEndTagIsShown",
     {"check", "--force", "-"},
     "<a><b></a></b></a>",
     1,
     "",
     "<stdin>:1:7: an end tag that does not match the open element is skipped (--lossy to"
     " accept)\n<a><b></a></b></a>\n      ^\n"},
    {"UnnamedStartTagIsShown",
     {"check", "-"},
     "<a>x< y='1'>t</>z</a>",
     1,
     "",
     "<stdin>:1:5: a start tag without a name is left out, with all it holds (--lossy to accept)\n"
     "<a>x< y='1'>t</>z</a>\n    ^\n"},
    {"LeadingTextIsShown",
     {"check", "-"},
     "<?xml version='1.0'?>\njunk<a/>",
     1,
     "",
     "<stdin>:2:1: text before the top element is not read (--lossy to accept)\njunk<a/>\n^\n"},
    {"TrailingContentIsShown",
     {"check", "-"},
     "<a/>\n<b/>",
     1,
     "",
     "<stdin>:2:1: what follows the top element is not read (--lossy to accept)\n<b/>\n^\n"},
    {"MovedInstructionIsShown",
     {"check", "--lenient", "-"},
     "<a><?p x='1'?></a>",
     1,
     "",
     "<stdin>:1:4: a processing instruction is not kept as it stands (inside an element, or"
     " with data other than name=\"value\" pairs) (--lossy to accept)\n<a><?p x='1'?></a>\n"
     "   ^\n"},
    {"ErrorOfALoadThatWentOnIsReported",
     {"check", "--lenient", "--document", "-"},
     "<?p a?><a/>",
     1,
     "",
     "<stdin>:1:5: <p> attribute has error  (AttributeError)\n<?p a?><a/>\n    ^\n"},
    {"StandardDecodesDeclaredEntities",
     {"format", "--one-line", "-"},
     "<!DOCTYPE r [<!ENTITY ns \"urn:x\"><!ENTITY s 'a&lt;b'>]>\n<r xmlns=\"&ns;\">&s;</r>",
     0,
     "<!DOCTYPE r [<!ENTITY ns \"urn:x\"><!ENTITY s 'a&lt;b'>]><r xmlns=\"urn:x\" >a&lt;b</r>\n",
     ""},
    {"UndecodedReferenceIsShown",
     {"check", "-"},
     "<!DOCTYPE r [<!ENTITY e SYSTEM \"e.txt\">]>\n<r>&e;</r>",
     1,
     "",
     "<stdin>:2:4: a reference that is not decoded (not a standard entity nor one that the"
     " document type declares with a text that can be read, or a character reference to no"
     " character of XML text) would be written as text (--lossy to accept)\n<r>&e;</r>\n   ^\n"},
    {"EntityWhoseMarkupDoesNotReadWholeIsShown",
     {"check", "-"},
     "<!DOCTYPE r [<!ENTITY e \"<b>\">]>\n<r>&e;</r>",
     1,
     "",
     "<stdin>:2:4: a reference that is not decoded (not a standard entity nor one that the"
     " document type declares with a text that can be read, or a character reference to no"
     " character of XML text) would be written as text (--lossy to accept)\n<r>&e;</r>\n   ^\n"},
    // A raw U+0001 is refused as input, so a reference to it is not
    // decoded into output that would be refused in turn.
    {"ReferenceToAControlCharacterIsShown",
     {"format", "-"},
     "<r>a&#x1;b</r>",
     1,
     "",
     "<stdin>:1:5: a reference that is not decoded (not a standard entity nor one that the"
     " document type declares with a text that can be read, or a character reference to no"
     " character of XML text) would be written as text (--lossy to accept)\n<r>a&#x1;b</r>\n    "
     "^\n"},
    {"LossyChecksWhatLoads", {"check", "--lossy", "-"}, "<a/><b/>", 0, "", ""},
};

// Where text would be lost, the place is the start of what is lost, not the end of a tag: in
// "<a>x<b/>y</a>" the dropped "y" is byte 9, hence 1:9. Some inputs stand in two rows, once
// refused and once accepted: the same text with --lossy gives status 0 and an output without the
// "y". A change to one row of such a pair usually concerns the other.
INSTANTIATE_TEST_SUITE_P(Dialects, CliCaseTest, testing::ValuesIn(dialectCases),
                         [](const testing::TestParamInfo<CliCase>& info) {
                             // Names have to differ within this table alone, since the prefix
                             // Dialects keeps them apart from those of the other tables.
                             return std::string(info.param.name);
                         });

// --html: pages read as browsers read them and written back as HTML.
const CliCase htmlCases[] = {
    {"HtmlFormat",
     {"format", "--html", "-"},
     "<!DOCTYPE html><html><head><meta charset=utf-8><title>a &amp; b</title></head>"
     "<body><p>Hi <b>you</b><br>x<ul><li>1<li>2</ul><script>a<b</script></body></html>\n",
     0,
     "<!DOCTYPE html>\n<html>\n\t<head>\n\t\t<meta charset=\"utf-8\" >\n\t\t<title>a &amp; "
     "b</title>\n\t</head>\n\t<body>\n\t\t<p>Hi <b>you</b><br>x</p>\n\t\t<ul>\n\t\t\t<li>1</li>"
     "\n\t\t\t<li>2</li>\n\t\t</ul>\n\t\t<script>a<b</script>\n\t</body>\n</html>\n",
     ""},
    // Written as UTF-8, a page whose meta element names no encoding begins
    // with a byte order mark once it holds more than ASCII.
    {"HtmlOneLine",
     {"format", "--html", "--one-line", "-"},
     "<P>a<BR>b<img src=x>&nbsp;",
     0,
     "\xEF\xBB\xBF<p>a<br>b<img src=\"x\" >\u00a0</p>\n",
     ""},
    {"HtmlAsciiStaysAsItIs",
     {"format", "--html", "-"},
     "<p>a &amp; b",
     0,
     "<p>a &amp; b</p>\n",
     ""},

    // encodings of pages, as browsers find them
    {"HtmlMetaCharsetLatin1",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=iso-8859-1><p>caf\xE9 \x93q\x94", // read as windows-1252
     0,
     "<meta charset=\"UTF-8\" ><p>caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D</p>\n",
     ""},
    // The quotes around the name go, since browsers would not read them as
    // references.
    {"HtmlMetaContentType",
     {"format", "--html", "--one-line", "-"},
     "<head><META HTTP-EQUIV=Content-Type CONTENT='text/html; Charset=\"Latin1\"'>"
     "<title>\xE9</title>",
     0,
     "<head><meta http-equiv=\"Content-Type\" content=\"text/html; Charset=UTF-8\" >"
     "<title>\xC3\xA9</title></head>\n",
     ""},
    // Browsers look for the meta element in the bytes, before they read the
    // page, and so find one in the text of a title too (then the tree's own
    // meta element has the page read again in its encoding). It is the
    // elements that are made to say UTF-8, and not the text, which the
    // output writes with references.
    {"HtmlMetaInTitleText",
     {"format", "--html", "--one-line", "-"},
     "<title><meta charset=windows-1252></title><meta charset=windows-1253><p>\x80",
     0,
     "<title>&lt;meta charset=windows-1252&gt;</title><meta charset=\"UTF-8\" >"
     "<p>\xE2\x82\xAC</p>\n",
     ""},
    // A script's text stands as it is in the output, where browsers would
    // find the meta element it holds first: a byte order mark says UTF-8.
    {"HtmlMetaInScriptText",
     {"format", "--html", "--one-line", "-"},
     "<script>x='<meta charset=koi8-r>'</script><p>\xC3\xA9",
     0,
     "\xEF\xBB\xBF<script>x='<meta charset=koi8-r>'</script><p>\xD1\x86\xE2\x95\x98</p>\n",
     ""},
    {"HtmlMetaPassedOverInComment",
     {"format", "--html", "--one-line", "-"},
     "<!-- <meta charset=latin1> --><p>\xC3\xA9",
     0,
     "\xEF\xBB\xBF<!-- <meta charset=latin1> --><p>\xC3\xA9</p>\n",
     ""},
    {"HtmlMetaUtf16MeansUtf8",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=utf-16><p>\xC3\xA9",
     0,
     "<meta charset=\"UTF-8\" ><p>\xC3\xA9</p>\n",
     ""},
    {"HtmlByteOrderMarkOverMeta",
     {"format", "--html", "--one-line", "-"},
     "\xEF\xBB\xBF<meta charset=windows-1252><p>\xC3\xA9",
     0,
     "<meta charset=\"UTF-8\" ><p>\xC3\xA9</p>\n",
     ""},
    {"HtmlUndeclaredNotUtf8",
     {"format", "--html", "--one-line", "-"},
     "<p>caf\xE9",
     0,
     "\xEF\xBB\xBF<p>caf\xC3\xA9</p>\n",
     ""},
    // Browsers do not take an encoding from an XML declaration: a page that
    // is not UTF-8 is windows-1252 whatever it says.
    {"HtmlXmlDeclarationOfLatin1",
     {"format", "--html", "--one-line", "-"},
     "<?xml version='1.0' encoding='ISO-8859-1'?><p>caf\xE9 \x80",
     0,
     "\xEF\xBB\xBF<!--?xml version='1.0' encoding='UTF-8'?--><p>caf\xC3\xA9 \xE2\x82\xAC</p>\n",
     ""},
    {"HtmlXmlDeclarationOfAnEncodingXmlIsNotReadIn",
     {"format", "--html", "--one-line", "-"},
     "<?xml version='1.0' encoding='windows-1251'?><p>caf\xE9",
     0,
     "\xEF\xBB\xBF<!--?xml version='1.0' encoding='UTF-8'?--><p>caf\xC3\xA9</p>\n",
     ""},
    // A page that is UTF-8 is read as UTF-8, whatever an XML declaration
    // says.
    {"HtmlUtf8UnderXmlDeclarationOfLatin1",
     {"format", "--html", "--one-line", "-"},
     "<?xml version='1.0' encoding='ISO-8859-1'?><p>caf\xC3\xA9",
     0,
     "\xEF\xBB\xBF<!--?xml version='1.0' encoding='UTF-8'?--><p>caf\xC3\xA9</p>\n",
     ""},
    {"HtmlUtf8UnderXmlDeclarationOfAnEncodingXmlIsNotReadIn",
     {"format", "--html", "--one-line", "-"},
     "<?xml version='1.0' encoding='koi8-r'?><p>caf\xC3\xA9",
     0,
     "\xEF\xBB\xBF<!--?xml version='1.0' encoding='UTF-8'?--><p>caf\xC3\xA9</p>\n",
     ""},
    // Browsers take only the first mark for one: a U+FEFF after it is text,
    // as is one at the start of the page's text, which the output then
    // writes after a mark of its own.
    {"HtmlSecondByteOrderMarkIsText",
     {"format", "--html", "--one-line", "-"},
     "\xEF\xBB\xBF\xEF\xBB\xBF<p>x",
     0,
     "\xEF\xBB\xBF\xEF\xBB\xBF<p>x</p>\n",
     ""},
    // Browsers take a page's encoding from its mark, whatever an XML
    // declaration says.
    {"HtmlByteOrderMarkOverXmlDeclaration",
     {"format", "--html", "--one-line", "-"},
     "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?><p>caf\xC3\xA9",
     0,
     "\xEF\xBB\xBF<!--?xml version='1.0' encoding='UTF-8'?--><p>caf\xC3\xA9</p>\n",
     ""},
    {"HtmlUtf16ByteOrderMarkOverXmlDeclaration",
     {"format", "--html", "--one-line", "-"},
     "\xFF\xFE" + utf16le("<?xml version='1.0' encoding='koi8-r'?><p>x"),
     0,
     "<!--?xml version='1.0' encoding='UTF-8'?--><p>x</p>\n",
     ""},
    {"HtmlSecondUtf16ByteOrderMarkIsText",
     {"format", "--html", "--one-line", "-"},
     "\xFF\xFE\xFF\xFE" + utf16le("<p>x"),
     0,
     "\xEF\xBB\xBF\xEF\xBB\xBF<p>x</p>\n",
     ""},
    {"HtmlTextBeginsWithFeff",
     {"format", "--html", "--one-line", "-"},
     "</a>\xEF\xBB\xBFx",
     0,
     "\xEF\xBB\xBF\xEF\xBB\xBFx\n",
     ""},
    // The bytes that windows-1252 leaves undefined read as control characters.
    {"HtmlWindows1252UndefinedBytes",
     {"format", "--html", "--one-line", "-"},
     "<p>\x81\x8D\x8F\x90\x9D\x80\xE9",
     0,
     "\xEF\xBB\xBF<p>\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xE2\x82\xAC\xC3\xA9</p>\n",
     ""},
    {"HtmlUtf16WithoutMark",
     {"check", "--html", "-"},
     std::string("<\0p\0>\0", 6),
     2,
     "",
     "<stdin>:1:2: the text holds a NUL byte, which tovelin does not read in a page (a page in"
     " UTF-16 or UTF-32 needs a byte order mark)\n"},
    {"HtmlMetaShiftJis",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=Shift_JIS><p>\x93\xFA\x96\x7B",
     0,
     "<meta charset=\"UTF-8\" ><p>\xE6\x97\xA5\xE6\x9C\xAC</p>\n",
     ""},
    {"HtmlMetaWindows1251",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=' windows-1251 '><p>\xCF\xF0",
     0,
     "<meta charset=\"UTF-8\" ><p>\xD0\x9F\xD1\x80</p>\n",
     ""},
    // Browsers pass over a meta element whose label they do not know, and
    // take the next one; with none left, the page reads as if it had none.
    {"HtmlMetaUnknownLabelPassedOver",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=x-unknown><meta http-equiv=content-type content=\"text/html; charset=koi8-r\">"
     "<p>\xC6",
     0,
     "<meta charset=\"UTF-8\" ><meta http-equiv=\"content-type\" content=\"text/html; "
     "charset=UTF-8\" ><p>\xD1\x84</p>\n",
     ""},
    {"HtmlMetaUnknownLabelAlone",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=x-unknown><p>caf\xE9",
     0,
     "<meta charset=\"UTF-8\" ><p>caf\xC3\xA9</p>\n",
     ""},
    {"HtmlMetaUnknownLabelAloneUtf8",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=foo><p>\xC3\xA9",
     0,
     "<meta charset=\"UTF-8\" ><p>\xC3\xA9</p>\n",
     ""},
    // Looking at the bytes, browsers pass over a meta element whose charset
    // attribute they do not know, content and all; the meta elements of the
    // tree they build then count too, and the first that names an encoding
    // they know has the page read again in it: here the content's.
    {"HtmlMetaUnknownCharsetThenContent",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=foo http-equiv=content-type content=\"charset=koi8-r\"><p>\xE9",
     0,
     "<meta charset=\"UTF-8\" http-equiv=\"content-type\" content=\"charset=UTF-8\" >"
     "<p>\xD0\x98</p>\n",
     ""},
    {"HtmlMetaElementOverMetaInText",
     {"format", "--html", "--one-line", "-"},
     "<title><meta charset=windows-1252></title><meta charset=koi8-r><p>\xC6",
     0,
     "<title>&lt;meta charset=windows-1252&gt;</title><meta charset=\"UTF-8\" >"
     "<p>\xD1\x84</p>\n",
     ""},
    // Past the first 1024 bytes, the output still needs a byte order mark.
    {"HtmlMetaPast1024Bytes",
     {"format", "--html", "--one-line", "-"},
     "<p>" + std::string(1100, 'y') + "<meta charset=koi8-r><p>\xC6",
     0,
     "\xEF\xBB\xBF<p>" + std::string(1100, 'y') + "<meta charset=\"UTF-8\" ></p><p>\xD1\x84</p>\n",
     ""},
    // ... also when its bytes were UTF-8 at first reading.
    {"HtmlMetaPast1024BytesOfUtf8",
     {"format", "--html", "--one-line", "-"},
     "<p>" + std::string(1100, 'y') + "<meta charset=koi8-r><p>\xC3\xA9",
     0,
     "\xEF\xBB\xBF<p>" + std::string(1100, 'y') +
         "<meta charset=\"UTF-8\" ></p><p>\u0446\u2558</p>\n",
     ""},
    {"HtmlLaterMetaElementOfTheSameEncoding",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=koi8-r><p>\xC6<meta charset=iso-8859-5>",
     0,
     "<meta charset=\"UTF-8\" ><p>\xD1\x84<meta charset=\"UTF-8\" ></p>\n",
     ""},
    {"HtmlLaterMetaElementReplacementRefused",
     {"check", "--html", "-"},
     "<p>\xC6<meta http-equiv=content-type content='charset=iso-2022-kr'>",
     2,
     "",
     "<stdin>: the page names the encoding 'iso-2022-kr', which browsers read as the replacement"
     " encoding (the whole page as one U+FFFD): tovelin does not read it\n"},
    {"HtmlMetaFirstHttpEquivCounts",
     {"format", "--html", "--one-line", "-"},
     "<meta http-equiv=content-type http-equiv=refresh content=\"charset=koi8-r\"><p>\xC6",
     0,
     "<meta http-equiv=\"content-type\" content=\"charset=UTF-8\" ><p>\xD1\x84</p>\n",
     ""},
    // Labels match in any case of A-Z and without the white space around
    // them, but letter for letter: with a '-' or '_' taken away or changed
    // they name nothing.
    {"HtmlMetaLabelInOddCase",
     {"format", "--html", "--one-line", "-"},
     "<META CHARSET=\"\n\fIsO-8859-5 \t\"><p>\xD0",
     0,
     "<meta charset=\"UTF-8\" ><p>\xD0\xB0</p>\n",
     ""},
    {"HtmlMetaLabelWithUnderscores",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=iso_8859_5><p>\xD0",
     0,
     "<meta charset=\"UTF-8\" ><p>\xC3\x90</p>\n",
     ""},
    {"HtmlMetaLabelWithHyphensAdded",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=u-t-f-8><p>\xE9",
     0,
     "<meta charset=\"UTF-8\" ><p>\xC3\xA9</p>\n",
     ""},
    // Rarer labels, and the Mac characters that iconv reads otherwise.
    {"HtmlMetaCsmacintosh",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=csmacintosh><p>\xC6\xF0"
     "a\xC6\xC6"
     "b\xF0",
     0,
     "<meta charset=\"UTF-8\" ><p>\u2206\uF8FFa\u2206\u2206b\uF8FF</p>\n",
     ""},
    // Each byte is a character of its own: a letter and a combining mark
    // after it stay two, where iconv's windows-1258 and windows-1255 join them.
    {"HtmlMetaCombiningMarksStayApart",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=windows-1258><p>a\xEC",
     0,
     "<meta charset=\"UTF-8\" ><p>a\u0301</p>\n",
     ""},
    {"HtmlMetaHebrewPointsStayApart",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=windows-1255><p>\xD6\xC7",
     0,
     "<meta charset=\"UTF-8\" ><p>\u05F2\u05B7</p>\n",
     ""},
    {"HtmlMetaMacUkrainian",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=x-mac-ukrainian><p>\xFF\xE0",
     0,
     "<meta charset=\"UTF-8\" ><p>\u20AC\u0430</p>\n",
     ""},
    {"HtmlMetaLogicalHebrew",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=logical><p>\xE0",
     0,
     "<meta charset=\"UTF-8\" ><p>\u05D0</p>\n",
     ""},
    {"HtmlMetaKorean",
     {"format", "--html", "--one-line", "-"},
     "<meta http-equiv=Content-Type content=\"text/html; charset=ks_c_5601-1989\">"
     "<p>\xC7\xD1\xB1\xB9",
     0,
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" "
     "><p>\uD55C\uAD6D</p>\n",
     ""},
    {"HtmlMetaBig5",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=x-x-big5><p>\xA4\xA4\xA4\xE5",
     0,
     "<meta charset=\"UTF-8\" ><p>\u4E2D\u6587</p>\n",
     ""},
    // Browsers read a page that names the replacement encoding as one
    // U+FFFD, and x-user-defined in a meta element as windows-1252.
    {"HtmlMetaReplacementRefused",
     {"check", "--html", "-"},
     "<meta charset=ISO-2022-KR><p>x",
     2,
     "",
     "<stdin>: the page names the encoding 'ISO-2022-KR', which browsers read as the replacement"
     " encoding (the whole page as one U+FFFD): tovelin does not read it\n"},
    {"HtmlMetaReplacementInContentRefused",
     {"check", "--html", "-"},
     "<meta http-equiv=Content-Type content=\"text/html; charset=hz-gb-2312\"><p>x",
     2,
     "",
     "<stdin>: the page names the encoding 'hz-gb-2312', which browsers read as the replacement"
     " encoding (the whole page as one U+FFFD): tovelin does not read it\n"},
    {"HtmlMetaUserDefined",
     {"format", "--html", "--one-line", "-"},
     "<meta charset=x-user-defined><p>\x80\xE9",
     0,
     "<meta charset=\"UTF-8\" ><p>\xE2\x82\xAC\xC3\xA9</p>\n",
     ""},
    // The output needs no byte order mark where the first meta element
    // browsers take in it names UTF-8: one in a script's text whose label
    // they do not know is passed over, and UTF-16 there means UTF-8.
    {"HtmlMetaUnknownInScriptText",
     {"format", "--html", "--one-line", "-"},
     "<script>x='<meta charset=foo>'</script><meta charset=koi8-r><p>\xC6",
     0,
     "<script>x='<meta charset=foo>'</script><meta charset=\"UTF-8\" ><p>\xD1\x84</p>\n",
     ""},
    {"HtmlMetaUtf16InScriptText",
     {"format", "--html", "--one-line", "-"},
     "<script>x='<meta charset=utf-16>'</script><p>\xC3\xA9",
     0,
     "<script>x='<meta charset=utf-16>'</script><p>\xC3\xA9</p>\n",
     ""},
    // The text of plaintext runs to the end of the page: a final line break
    // would be read back as more of it.
    {"HtmlPlaintextEndsThePage",
     {"format", "--html", "-"},
     "<p>x<plaintext>y</p>",
     0,
     "<p>x</p>\n<plaintext>y</p>",
     ""},
    {"HtmlCheck", {"check", "--html", "-"}, "<p>never closed<li>nor this", 0, "", ""},
    // Browsers read a page that holds no element as well.
    {"HtmlPageOfTextAlone",
     {"format", "--html", "-"},
     "text &amp; more<!--c-->",
     0,
     "text &amp; more<!--c-->\n",
     ""},
    {"HtmlEmptyPage", {"check", "--html", "-"}, "", 0, "", ""},
    {"HtmlDocumentTypeAlone", {"check", "--html", "-"}, "<!DOCTYPE html>\n", 0, "", ""},
    {"HtmlFindBesideTheTop",
     {"find", "li", "--html", "-"},
     "<p>a</p><ul><li>x</ul>",
     0,
     "<li>x</li>\n",
     ""},
    {"HtmlFindInCapitals",
     {"find", "LI", "--html", "-"},
     "<p>a</p><UL><Li>x</ul>",
     0,
     "<li>x</li>\n",
     ""},
    {"HtmlFindForeignNameExactly",
     {"find", "clipPath", "--html", "-"},
     "<clippath>h</clippath><svg><clippath>s</clippath></svg>",
     0,
     "<clipPath>s</clipPath>\n",
     ""},
    {"XmlFindKeepsCase",
     {"find", "LI", "-"},
     "<ul><li>x</li></ul>",
     1,
     "",
     "<stdin>: no node named 'LI' below <ul>\n"},
    {"HtmlFindNothing",
     {"find", "nav", "--html", "-"},
     "<p>a</p>",
     1,
     "",
     "<stdin>: no node named 'nav' in the page\n"},
};

// A hexadecimal escape takes in every hex digit that follows it, so the literals above are broken
// off where the next character is a letter from a to f: "\xF0" "a" is two characters, where
// "\xF0a" would be one escape too large for a char. In the rows about the first 1024 bytes, "<p>"
// and 1100 letters put the meta element at offset 1103, just past that limit. A byte order mark
// expected at the start of an output is spelled out as "\xEF\xBB\xBF", as it would not be seen
// otherwise.
INSTANTIATE_TEST_SUITE_P(Html, CliCaseTest, testing::ValuesIn(htmlCases),
                         [](const testing::TestParamInfo<CliCase>& info) {
                             // The std::string is made explicitly because GoogleTest expects that
                             // return type, while the field is a plain const char*.
                             return std::string(info.param.name);
                         });

// Formatting is stable, also with --crlf: the line ends inside text are
// written as the line breaks are, and read back the same.
TEST(CliTest, FormattingTheOutputAgainChangesNothing) {
    // These inputs hold what is easily changed by a second pass: text beside elements, a CDATA
    // section, references to markup characters, a lone tab, and CR LF both in text and in a
    // comment. The last one also has &#10; in an attribute and &#13; in text, which XML would read
    // back as a space and as a line feed if they were written out raw. The parentheses around the
    // first mark its two literals as one input.
    const char* inputs[] = {
        ("<?xml version='1.0'?>\n<!DOCTYPE r>\n<!--c-->\n<r a='1'>\n  <p>Hello <b>big</b> world</p>"
         "\n  <q>x<![CDATA[<y>]]>z</q>\n  <e/>\n</r>\n"),
        "<r><a><b>t</b></a>tail<c/></r>",
        "<r>&#60;&amp;<s>\t</s></r>",
        "<r>\r\n<p a='x&#10;y'>two\r\nlines&#13;</p>\r\n<!--c\r\nd-->\r\n</r>\r\n",
    };
    // Four inputs under three sets of options make twelve round trips.
    for (const char* input : inputs) {
        // The first set is spelled out as a vector because the type of the whole list is taken
        // from it; the bare braces after it have no type of their own.
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"--one-line"}, {"--crlf", "--indent=2"}}) {
            std::vector<std::string> args = {"format"};
            // The options go between the command and "-", the same in both passes. With other
            // options in the second pass, the layout would be expected to change.
            args.insert(args.end(), options.begin(), options.end());
            args.push_back("-");
            const Outcome once = runCli(args, input);
            // Stops here when the first pass fails: its output would be empty, and the second pass
            // would then report a fault that is not its own.
            ASSERT_EQ(once.status, 0) << input << once.err;
            // The first output is the input of the second pass. What has to be stable is that
            // output and not the original text, whose layout the first pass is free to change.
            const Outcome twice = runCli(args, once.out);
            EXPECT_EQ(twice.status, 0) << once.out << twice.err;
            EXPECT_EQ(twice.out, once.out) << input;
        }
    }
}

TEST(CliTest, HelpGoesToStandardOutput) {
    // The help needs no FILE: the same command without --help would be refused with status 2.
    const Outcome got = runCli({"check", "--help"});
    EXPECT_EQ(got.status, 0);
    // rfind with position 0 looks at the start alone, so this asks whether the help begins with
    // the usage line. What follows that line is left open, and the help can grow without breaking
    // the test.
    EXPECT_EQ(got.out.rfind(usage, 0), 0u) << got.out;
    EXPECT_EQ(got.err, "");
}

// Files on disk, in the test's own temporary directory.
class CliFileTest : public testing::Test {
protected:
    // TempDir ends in a path separator, so the name is simply appended. The directory is shared by
    // the tests of this fixture, which is why their files have different names and a common
    // prefix.
    std::string pathOf(const char* name) const { return testing::TempDir() + name; }

    // Creates the file or replaces what it held. Nothing is noted for removal here; a test that
    // wants its file cleaned up calls writeTemporary.
    std::string write(const char* name, const std::string& text) const {
        const std::string path = pathOf(name);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test hands the path to the program.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // GoogleTest calls this after a failed ASSERT too, so files are removed whichever way the test
    // ended. The result of remove is ignored, since a file that is already gone is as good.
    void TearDown() override {
        for (const std::string& path : written_) {
            std::remove(path.c_str());
        }
    }

    // Writes the file and notes its path for TearDown. The path is returned as a copy, so it stays
    // valid when a later call makes the vector grow.
    std::string writeTemporary(const char* name, const std::string& text) {
        written_.push_back(write(name, text));
        return written_.back();
    }

private:
    std::vector<std::string> written_;
};

// The file is not created by any test here. The end of the message is the system's text for
// ENOENT, so the exact comparison holds in an English or C locale. A file that cannot be read
// gives 2, unlike a file whose text does not load, which gives 1.
TEST_F(CliFileTest, MissingFileIsNamed) {
    const std::string path = pathOf("tovelin-cli-no-such-file.xml");
    const Outcome got = runCli({"check", path});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "tovelin: cannot read '" + path + "': No such file or directory\n");
}

TEST_F(CliFileTest, DirectoryIsRefused) {
    // The path keeps its final separator, and the message is expected to repeat it just as it was
    // given. Opening a directory for reading succeeds on POSIX systems and only reading it fails,
    // so a check of the open alone would not notice it.
    const std::string path = testing::TempDir();
    const Outcome got = runCli({"format", path});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "tovelin: '" + path + "' is a directory, not a file\n");
}

TEST_F(CliFileTest, ErrorsNameTheFile) {
    // The path takes the place of "<stdin>" in the message. Lines are counted across the whole
    // file: in the second line, "<b/ >", the blank where ">" should follow the slash is byte 4,
    // hence 2:4 and a caret after three spaces.
    const std::string path = writeTemporary("tovelin-cli-broken.xml", "<a>\n<b/ >\n</a>\n");
    const Outcome got = runCli({"check", path});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, path + ":2:4: Element must be closed. (ElementNotClosed)\n<b/ >\n   ^\n");
}

// A text far larger than any read buffer arrives whole, from a file and from
// standard input alike: its last element is found.
std::string bigText() {
    // 50000 items of 24 bytes and one to five digits come to about 1.4 million bytes. The element
    // looked for stands at the very end, and the closing tag of the root after it, so a text cut
    // anywhere would fail to load or lack the element.
    std::string text = "<r>";
    for (int i = 0; i < 50000; ++i) {
        text += "<item n='" + std::to_string(i) + "'>value</item>\n";
    }
    return text + "<last k='end'/></r>\n";
}

TEST_F(CliFileTest, BigFileIsReadWhole) {
    const std::string path = writeTemporary("tovelin-cli-big.xml", bigText());
    const Outcome got = runCli({"find", "last", path});
    // The error text is checked first, since it says why a run failed; the output of find is a
    // single short line.
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, "<last k=\"end\" />\n");
    EXPECT_EQ(got.status, 0);
}

TEST(CliTest, BigStandardInputIsReadWhole) {
    // The same text and the same expectations as for the file, so that both ways of reading are
    // held to one result.
    const Outcome got = runCli({"find", "last", "-"}, bigText());
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, "<last k=\"end\" />\n");
    EXPECT_EQ(got.status, 0);
}

std::string readBack(const std::string& path) {
    // A file that cannot be opened reads as an empty string and no error is raised. That is enough
    // here, because the callers compare with texts that are not empty, and a file that has
    // vanished shows as a difference.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, so that no temporary file is seen left behind.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // Hidden names are listed as well; only "." and ".." are left out. A temporary file is
    // therefore seen even if its name begins with a dot.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The order in which a directory lists its entries is not specified, and the callers compare
    // with fixed lists, so those lists have to be in sorted order: "link.xml" before "p.xml".
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of its own for each test of in-place formatting.
class InPlaceTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "tovelin-in-place-XXXXXX";
        // mkdtemp replaces the six X in the buffer itself, so it needs a writable string, and the
        // name is known only afterwards. It creates the folder with mode 0700; tests that bring in
        // another user have to open it up first.
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // Some tests take the write permission from the folder, and without it the entries in it
        // could not be removed. The permission is given back first for that reason.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(folder_);
    }

    // Writes a file into the folder, over an older one of the same name. An existing file keeps
    // its inode and permissions, so a test that depends on the mode sets it after this call.
    std::string file(const char* name, const std::string& text) const {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The folder's path without a final separator; file() and the tests put the "/" in themselves.
    // The derived fixtures and the tests read it directly.
    std::string folder_;
};

// The set-user-ID, set-group-ID and sticky bits are kept with the others.
TEST_F(InPlaceTest, CleanLoadIsReplacedKeepingPermissions) {
    // The modes are octal, and in each of them the owner may write: a file without that permission
    // is refused, and the next turn of the loop could not write it either. SCOPED_TRACE prints
    // them in decimal, so a failure for 0640 is reported with 416.
    for (const mode_t mode : {0640, 04755, 02755, 06750, 01644}) {
        SCOPED_TRACE(mode);
        const std::string path = file("a.xml", "<a><b x='1'/></a>");
        // The mode is set after the text is written, because a write by an ordinary user clears
        // the set-user-ID and set-group-ID bits, and because the umask has its say when the file
        // is created.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const Outcome got = runCli({"format", "-i", "--indent=1", path});
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(readBack(path), "<a>\n <b x=\"1\" />\n</a>\n");
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // st_mode also holds the type of the file; the mask leaves the twelve permission bits, the
        // three special ones included.
        EXPECT_EQ(status.st_mode & 07777, mode);
        // A list with one name shows two things at once: the file is still there, and no temporary
        // file was left beside it.
        EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"a.xml"});
    }
}

// Someone else's file, which the user may write as a member of its group:
// the new file is the user's, which is said, but keeps the group, whose
// other members would otherwise lose it.
TEST_F(InPlaceTest, GroupIsKeptWhereTheOwnerCannotBe) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to set up another user's file";
    // The number need not stand for a group known to the system, since ownership is kept by
    // number. It only has to differ from the group that the child takes on below.
    const gid_t group = 4321;
    const std::string path = file("a.xml", "<a><b/></a>");
    // The file belongs to user 0 and to the group, and both may write it. The folder is opened to
    // everyone, because the child has to create a new file there and put it in the place of the
    // old one.
    ASSERT_EQ(chown(path.c_str(), 0, group), 0);
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    // A process that has given up the superuser's rights cannot take them back, so this is done in
    // a child. The parent keeps them, and with them can look at the result and clear the folder.
    const pid_t child = fork();
    if (child == 0) {
        // The order matters: setuid comes last, since after it the process may no longer change
        // its groups. The group stays as a supplementary one, and it is what lets the child write
        // the file, as its user and main group are neither the owner's nor the file's. && stops at
        // the first call that fails.
        const bool dropped = setgroups(1, &group) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        const Outcome got = runCli({"format", "-i", path});
        // _exit ends the child at once, without GoogleTest's closing work and without flushing
        // output buffers copied from the parent. A failed EXPECT in the child would not be counted
        // by the parent, so everything is folded into the exit code. A message is expected here
        // although the status is 0: the formatting succeeded, and the new owner is worth telling.
        _exit(dropped && got.status == 0 &&
                      got.err == "tovelin: '" + path +
                                     "' now belongs to user 65534, not 0: only the superuser"
                                     " may give a file to another user\n"
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only when WIFEXITED holds, so a child ended by a signal fails
    // the check as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readBack(path), "<a>\n\t<b/>\n</a>\n");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A file made by the child belongs to the child's user, but a user may give a file of his own
    // to a group he is a member of. So the owner changes, while the group and the mode 0660 stay.
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 0660u);
}

// A file nested so deep that its indented text is hundreds of megabytes.
std::string deepText() {
    // The text itself is just 20000 * 3 + 20000 * 4 = 140000 bytes. Indented with one tab for each
    // level, the start tags alone take about 20000 * 20000 / 2 = 200 million tabs, and the end
    // tags as many again. Writing that takes long enough for a signal to arrive in the middle.
    const int depth = 20000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Runs format -i on path in a child process, which prepare sets up, and
// sends it signal (none for 0) once the temporary file is there. Returns the
// child's status from waitpid.
int formatInChild(const std::string& path, const std::string& folder, void (*prepare)(),
                  int signal) {
    const pid_t child = fork();
    if (child == 0) {
        // The name is qualified below because the parameter hides the function. An ignored signal
        // stays ignored across fork, so under a parent that ignores SIGHUP, as nohup does, the
        // child would not end without this reset.
        if (signal != 0)
            std::signal(signal, SIG_DFL); // as a program started from a shell has it
        // prepare runs in the child alone, so a limit that it sets does not touch the test
        // process.
        prepare();
        _exit(runCli({"format", "-i", path}).status);
    }
    int status = 0;
    // WNOHANG makes waitpid return 0 as long as the child runs, so the loop can watch the folder
    // meanwhile. When the child has ended, the same call collects its status and leaves the loop.
    while (waitpid(child, &status, WNOHANG) == 0) {
        // The folder holds the file to be formatted and nothing else at first, so a second name is
        // the temporary file. If the child ends before one is seen, no signal is sent, and the
        // status shows an ordinary exit, which the caller's check refuses.
        if (signal != 0 && namesIn(folder).size() > 1) {
            kill(child, signal);
            // Makes sure the signal is sent once; a second one could hit the child while it is
            // cleaning up.
            signal = 0;
        }
        // Waits a millisecond between two looks, so that the loop does not compete with the child
        // for the processor.
        usleep(1000);
    }
    return status;
}

// A write cut short leaves the file as it was and no temporary file beside
// it: one that meets the file size limit fails with a message, one ended by
// a signal removes the temporary file before the program ends.
TEST_F(InPlaceTest, CutShortWriteLeavesNothingBehind) {
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas in the table can be given here because they
        // capture nothing.
        void (*prepare)();
        // 0 stands for no signal, and also tells the test which kind of ending to expect.
        int signal;
    };
    const Case cases[] = {
        {"FileSizeLimit",
         [] {
             // The limit is 1 << 20 = 1048576 bytes, well above the 140000 bytes of the input and
             // far below the indented output, so the write breaks off part of the way. At the
             // limit the kernel sends SIGXFSZ, which by default ends the process. The case expects
             // an ordinary exit with status 2 instead, with the write reported as failed.
             const rlimit limit{1 << 20, 1 << 20};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         0},
        {"Terminated", [] {}, SIGTERM},
        {"Interrupted", [] {}, SIGINT},
        {"HungUp", [] {}, SIGHUP},
    };
    const std::string text = deepText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file("a.xml", text);
        const int status = formatInChild(path, folder_, c.prepare, c.signal);
        // The child has to end by the signal itself and not by an exit after its cleaning up: that
        // is how a shell or another parent learns that the program was interrupted.
        if (c.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
        }
        // The original text has to be there in full, since a file half overwritten would be the
        // worst outcome. The list of names below shows that the unfinished copy is gone.
        EXPECT_EQ(readBack(path), text);
        EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"a.xml"});
        // A file left over from a failed case would make the next formatInChild count two names at
        // once and send its signal too early. namesIn returns a list of its own, so removing files
        // while going through it is harmless.
        for (const std::string& name : namesIn(folder_))
            std::filesystem::remove(folder_ + "/" + name); // so that the next case starts clean
    }
}

// One row for a run of format -i that has to refuse its file. The statuses have the same meaning
// as in the tables for standard input.
struct UntouchedCase {
    const char* name;
    // Given after "format -i" and before the path.
    std::vector<std::string> options;
    std::string text;
    int status;
    // Holds what follows the path and not the whole message, because the folder gets its name only
    // when the test runs.
    std::string err; // after "PATH"
};

// Has GoogleTest show the name of the row in place of the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const UntouchedCase& c) {
    return os << c.name;
}

// The parameter comes in through WithParamInterface and not through TestWithParam, which is
// derived from testing::Test itself: together with InPlaceTest there would be two Test bases.
class Untouched : public InPlaceTest, public testing::WithParamInterface<UntouchedCase> {};

TEST_P(Untouched, FileIsLeftAsItWas) {
    const UntouchedCase& c = GetParam();
    const std::string path = file("a.xml", c.text);
    std::vector<std::string> args = {"format", "-i"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(path);
    const Outcome got = runCli(args);
    // The whole error text is compared, so a second message, or one about another file, would fail
    // the row too.
    EXPECT_EQ(got.err, path + c.err);
    EXPECT_EQ(got.status, c.status);
    // Both checks are needed: the first shows that the text was not changed, the second that the
    // attempt left no other file behind.
    EXPECT_EQ(readBack(path), c.text);
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"a.xml"});
}

// Several rows show that --lossy reaches less far in place than on standard output. The text
// "<a>x<b/>y</a>" with --lenient --lossy is written to standard output with status 0 in
// dialectCases, but here, where the output would replace the source, it is left alone with status
// 1. The last row gives 2, as its encoding keeps the text from being read at all.
const UntouchedCase untouchedCases[] = {
    {"FailedLoad",
     {},
     "<a><b></a>",
     1,
     ":1:11: '<b> ... </a>' is not wel-formed. (EndTagMismatch)\n<a><b></a>\n          ^\n"},
    {"SectionsOutsideAnElementLoad",
     {"--lenient", "--lossy"},
     "<?xml version='1.0'?><a/>",
     1,
     ": left as it is: what stands before the top element is only kept with --document\n"},
    {"TextAfterTheTopElement",
     {"--lenient", "--lossy"},
     "<a/><b/>",
     1,
     ": left as it is: text after the top element was not read\n"},
    {"LossyLoadOfDroppedText",
     {"--lenient", "--lossy"},
     "<a>x<b/>y</a>",
     1,
     ": left as it is: the load left something out\n"},
    {"LossyLoadOfStandardXml",
     {"--lossy"},
     "<a>&nbsp;</a>",
     1,
     ": left as it is: the load left something out\n"},
    {"UnknownEncoding",
     {"--document"},
     "<?xml version='1.0' encoding='koi8-r'?><a/>",
     2,
     ": the text is in the encoding 'koi8-r', which tovelin does not read (it reads UTF-8,"
     " UTF-16, UTF-32, US-ASCII, ISO-8859-1 and windows-1252)\n"},
};

// The prefix Cli is used for CliCaseTest as well; the two do not clash, because the name of the
// fixture is part of the test's name.
INSTANTIATE_TEST_SUITE_P(Cli, Untouched, testing::ValuesIn(untouchedCases),
                         [](const testing::TestParamInfo<UntouchedCase>& info) {
                             return std::string(info.param.name);
                         });

// Runs check in a child process that has given up the superuser's rights (as
// the user nobody), which permissions do not bind; returns whether check held
// there. Without those rights, check runs here.
bool holdsWithoutSuperuser(bool (*check)(const std::string&), const std::string& argument) {
    if (geteuid() != 0)
        return check(argument);
    const pid_t child = fork();
    if (child == 0) {
        // The group is given up before the user, since after setuid the process would not have the
        // right to change its group.
        const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
        // A check that runs here cannot use EXPECT, as a failure recorded in the child is lost
        // with it. It returns a bool instead, which travels back as the exit code.
        _exit(dropped && check(argument) ? 0 : 1);
    }
    int status = 0;
    // child > 0 is tested first: after a failed fork, waitpid(-1) would wait for any child of the
    // process.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(InPlaceTest, ReadOnlyFolderIsReported) {
    const std::string path = file("a.xml", "<a><b/></a>");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // Reading and searching stay allowed and creating files does not, so the temporary file is
    // what fails. The mode also opens the folder to the user nobody, whom the 0700 of mkdtemp
    // would keep out.
    ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
    // The folder comes in as an argument because a lambda that captures could not be turned into
    // the function pointer that holdsWithoutSuperuser takes. Started by the superuser, the test
    // gives nobody a file that he may not write either; the message expected is still the one
    // about the folder.
    const auto refused = [](const std::string& folder) {
        const Outcome got = runCli({"format", "-i", folder + "/a.xml"});
        return got.status == 2 && got.err == "tovelin: cannot create a temporary file in '" +
                                                 folder + "': Permission denied\n";
    };
    EXPECT_TRUE(holdsWithoutSuperuser(refused, folder_));
    EXPECT_EQ(readBack(path), "<a><b/></a>");
}

// A pipe is refused before it is read, and stays a pipe, named directly or
// through a link.
TEST_F(InPlaceTest, PipeIsNotReplaced) {
    const std::string pipe = folder_ + "/p.xml";
    const std::string link = folder_ + "/link.xml";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // The target is a full path, so the link leads to the pipe from any working directory.
    ASSERT_EQ(symlink(pipe.c_str(), link.c_str()), 0);
    // A writer that waits for a reader, so that a read would not hang.
    const pid_t writer = fork();
    if (writer == 0) {
        // Opening a pipe for writing waits until someone opens it for reading. If the program did
        // read the pipe, it would get these 11 bytes and go on, and the test would fail with a
        // message instead of hanging.
        const int descriptor = open(pipe.c_str(), O_WRONLY);
        _exit(descriptor >= 0 && write(descriptor, "<a><b/></a>", 11) == 11 ? 0 : 1);
    }
    // Necessary before the kill below: with -1 from a failed fork, kill would send the signal to
    // every process that it may reach.
    ASSERT_GT(writer, 0);
    // Both names are given in one run. The first refusal does not stop the second, and the two
    // messages come in the order of the arguments.
    const Outcome got = runCli({"format", "-i", pipe, link});
    // The writer is still waiting in open if the pipe was left alone, as it should be. Without the
    // signal, waitpid would wait for it without end.
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "tovelin: cannot format '" + pipe +
                           "' in place: it is not a regular file\n"
                           "tovelin: cannot format '" +
                           link + "' in place: it is not a regular file\n");
    struct stat status {};
    // lstat looks at the name itself, where stat would follow the link and report on the pipe
    // behind it. Both names have to be of the kind they were before.
    ASSERT_EQ(lstat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"link.xml", "p.xml"}));
}

// /dev/stdin leads to the file that standard input was redirected from;
// it is standard input still, and not replaced.
TEST_F(InPlaceTest, StandardInputByNameIsNotReplaced) {
    const std::string path = file("a.xml", "<a><b/></a>");
    const int input = open(path.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    // Standard input belongs to the whole test process, so a copy of it is kept and put back
    // before the checks. Tests that run later would otherwise read this file.
    const int saved = dup(0);
    ASSERT_EQ(dup2(input, 0), 0);
    // The program gets an empty stream as its input here; what counts is the name, which leads
    // through descriptor 0 to the file opened above.
    const Outcome got = runCli({"format", "-i", "/dev/stdin"});
    dup2(saved, 0);
    close(saved);
    close(input);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "tovelin: cannot format '/dev/stdin' in place: it is standard input\n");
    // The name leads to an ordinary file that the user may write, so the kind of file alone would
    // not have stopped the replacement.
    EXPECT_EQ(readBack(path), "<a><b/></a>");
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"a.xml"});
}

TEST_F(InPlaceTest, HardLinkedFileIsNotParted) {
    const std::string path = file("a.xml", "<a><b/></a>");
    const std::string other = folder_ + "/b.xml";
    // Gives the same file a second name. Putting a new file in the place of one name would leave
    // the other with the old file, so the two would no longer agree; the expected message gives
    // that as the reason.
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    const Outcome got = runCli({"format", "-i", path});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "tovelin: cannot format '" + path +
                           "' in place: it has 2 names (hard links), and the others would keep"
                           " the old text\n");
    EXPECT_EQ(readBack(path), "<a><b/></a>");
    EXPECT_EQ(readBack(other), "<a><b/></a>");
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a.xml", "b.xml"}));
}

// The folder would let a new file take the name; the file's permissions do
// not, so it is left as it is, even by the superuser.
TEST_F(InPlaceTest, FileWithoutWritePermissionIsNotReplaced) {
    const std::string path = file("a.xml", "<a><b/></a>");
    // No one may write the file by its mode, but its folder would still allow a replacement. The
    // superuser passes ordinary permission checks, so the refusal expected for him too has to come
    // from the mode itself.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const Outcome got = runCli({"format", "-i", path});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "tovelin: cannot format '" + path + "' in place: it is read-only\n");
    EXPECT_EQ(readBack(path), "<a><b/></a>");
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"a.xml"});

    if (geteuid() != 0)
        return; // the file is the user's own below
    // The second half is about another user's file: 0644 lets its owner write, and nobody is not
    // the owner. The folder is open to everyone, so the file's mode is the one thing in the way.
    // The message differs from that for 0444, since the file is not read-only for all.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    const auto refused = [](const std::string& file) {
        const Outcome got = runCli({"format", "-i", file});
        return got.status == 2 &&
               got.err == "tovelin: cannot format '" + file + "' in place: Permission denied\n";
    };
    EXPECT_TRUE(holdsWithoutSuperuser(refused, path));
    EXPECT_EQ(readBack(path), "<a><b/></a>");
    EXPECT_EQ(namesIn(folder_), std::vector<std::string>{"a.xml"});
}

TEST_F(InPlaceTest, LinkIsFollowed) {
    const std::string path = file("a.xml", "<a><b/></a>");
    const std::string link = folder_ + "/link.xml";
    // The target is a bare name, which the system resolves from the folder of the link and not
    // from the working directory. A program that opened the target's text as it stands would look
    // in the wrong place.
    ASSERT_EQ(symlink("a.xml", link.c_str()), 0);
    const Outcome got = runCli({"format", "-i", link});
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    // The new text has to arrive in the file behind the link, while the link stays a link.
    // Replacing the name that was given would turn the link into a file and leave a.xml as it was.
    EXPECT_EQ(readBack(path), "<a>\n\t<b/>\n</a>\n");
    struct stat status {};
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a.xml", "link.xml"}));
}

// Names the temporary file is made from: one as long as a name may be
// (NAME_MAX, 255 bytes) leaves no room for its prefix and suffix, so they
// take a part of it.
TEST_F(InPlaceTest, FilesOfAnyNameAreReplaced) {
    // The names hold a leading dash, a line break, a byte that is not UTF-8, and two great
    // lengths: 241 + 4 = 245 bytes, which leaves ten to the limit, and 255, which leaves none.
    for (const std::string& name :
         {std::string("-dash.xml"), std::string("with space\nand line.xml"),
          std::string("latin\xE9.xml"), std::string(241, 'n') + ".xml", std::string(255, 'm')}) {
        SCOPED_TRACE(name);
        const std::string path = file(name.c_str(), "<a><b/></a>");
        const Outcome got = runCli({"format", "-i", path});
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(readBack(path), "<a>\n\t<b/>\n</a>\n");
        // The file has to come back under exactly the name it had, whatever part of it the
        // temporary file borrowed.
        EXPECT_EQ(namesIn(folder_), std::vector<std::string>{name});
        // Cleared away so that the next turn again finds one name in the folder.
        std::filesystem::remove(path);
    }
}

// A file named from a folder whose full name is longer than a full name may
// be (PATH_MAX) is replaced all the same.
TEST_F(InPlaceTest, FileInADeepFolderIsReplaced) {
    // The working directory is kept as an open descriptor, so the way back needs no path.
    const int here = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(here, 0);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    // Each step adds 200 letters and a separator, so 25 of them make a path of 5025 bytes, beyond
    // the 4096 that Linux allows. It can be reached only step by step, with mkdir and chdir on
    // short names.
    const std::string step(200, 'd');
    // Failures are noted here and asserted after the way back. An ASSERT inside the deep folder
    // would leave the test there, and the tests after it would run in a folder that is about to be
    // removed.
    bool deep = true;
    for (int i = 0; i < 25 && deep; ++i)
        deep = mkdir(step.c_str(), 0755) == 0 && chdir(step.c_str()) == 0;
    std::ofstream("a.xml") << "<a><b/></a>";
    // The file is named without a folder. Working out its full path first would run into the
    // limit.
    const Outcome got = runCli({"format", "-i", "a.xml"});
    const std::string text = readBack("a.xml");
    const std::vector<std::string> names = namesIn(".");
    // The results were gathered beforehand, as the relative names used for them mean something
    // else from here on.
    ASSERT_EQ(fchdir(here), 0);
    close(here);
    ASSERT_TRUE(deep);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(text, "<a>\n\t<b/>\n</a>\n");
    EXPECT_EQ(names, std::vector<std::string>{"a.xml"});
}

TEST_F(InPlaceTest, SeveralFilesEachOnItsOwn) {
    const std::string good = file("good.xml", "<a><b/></a>");
    const std::string bad = file("bad.xml", "<a><b></a>");
    const std::string other = file("other.xml", "\xEF\xBB\xBF<c><d/></c>");
    // The broken file stands between two good ones, so the test also shows that the run goes on
    // after a failure.
    const Outcome got = runCli({"format", "-i", good, bad, other});
    // One failed file decides the status, although the two others were replaced.
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(readBack(good), "<a>\n\t<b/>\n</a>\n");
    EXPECT_EQ(readBack(bad), "<a><b></a>");
    // The UTF-8 mark stays when a file is formatted in place, while the same kind of text loses
    // its mark on standard output, as the row Utf8ByteOrderMark shows.
    EXPECT_EQ(readBack(other), "\xEF\xBB\xBF<c>\n\t<d/>\n</c>\n"); // the mark is kept
    EXPECT_EQ(got.err.rfind(bad + ":1:11: ", 0), 0u) << got.err;

    const Outcome checked = runCli({"check", good, bad, folder_ + "/missing.xml"});
    // The worst result counts: a file in order, one that does not load and one that is missing
    // give 0, 1 and 2, and the run ends with 2. Both messages still appear.
    EXPECT_EQ(checked.status, 2);
    EXPECT_NE(checked.err.find(bad + ":1:11: "), std::string::npos);
    EXPECT_NE(checked.err.find("missing.xml': No such file"), std::string::npos);
    EXPECT_EQ(runCli({"check", good, other}).status, 0);
}

// Text in UTF-16 or UTF-32 from characters in UTF-8 (all below U+10000).
std::string wide(const std::string& utf8, int width, bool bigEndian) {
    std::u32string characters;
    // The step is missing from the loop head because it differs: i moves on by the length of the
    // character just read.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // The first byte tells the length: below 0x80 one byte, below 0xE0 two, otherwise three.
        // The input has to be valid UTF-8 without four-byte characters; one of those would be read
        // as three bytes, and in UTF-16 it would need a surrogate pair, which is not made here.
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : 3;
        char32_t c = length == 1 ? byte : length == 2 ? byte & 0x1F : byte & 0x0F;
        // Each further byte adds its lower six bits. For E2 82 AC the first byte gives 2, the
        // second (2 << 6) | 0x02 = 0x82, and the third (0x82 << 6) | 0x2C = 0x20AC.
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        characters += c;
        i += static_cast<std::size_t>(length);
    }
    std::string out;
    for (char32_t c : characters) {
        for (int k = 0; k < width; ++k) {
            // Picks which byte of the character comes next. With a width of 2, big-endian order
            // shifts by 8 and then 0, so U+20AC gives 20 AC; little-endian order shifts by 0 and
            // then 8 and gives AC 20. With a width of 4 the upper two bytes come out as zero.
            const int shift = 8 * (bigEndian ? width - 1 - k : k);
            out += static_cast<char>((c >> shift) & 0xFF);
        }
    }
    return out;
}

struct WideCase {
    const char* name;
    // Bytes per character, 2 or 4. The test also makes the name in the declaration from it.
    int width;
    bool bigEndian;
    // Whether the text begins with U+FEFF. Without it, the encoding can be told only from the way
    // the first characters of the declaration are laid out.
    bool byteOrderMark;
};

std::ostream& operator<<(std::ostream& os, const WideCase& c) {
    return os << c.name;
}

// Takes its parameter through WithParamInterface, for the same reason as Untouched: InPlaceTest
// already brings the one Test base.
class WideInput : public InPlaceTest, public testing::WithParamInterface<WideCase> {};

TEST_P(WideInput, IsReadAndWrittenAsUtf8) {
    const WideCase& c = GetParam();
    // 8 * width gives "UTF-16" or "UTF-32", without an ending for the byte order. The text holds
    // characters of two and three bytes in UTF-8, in an attribute and in an element, so a wrong
    // conversion shows.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-" + std::to_string(8 * c.width) +
                             "\"?><a t=\"\xC3\xA9\xE2\x82\xAC\">\xE6\x97\xA5</a>";
    // The mark is written in UTF-8 and converted with the rest: it becomes FF FE in little-endian
    // UTF-16 and FE FF in big-endian.
    const std::string bytes =
        wide((c.byteOrderMark ? "\xEF\xBB\xBF" : "") + text, c.width, c.bigEndian);
    const std::string path = file("wide.xml", bytes);
    // The declaration has to name UTF-8 in the output, or it would contradict the bytes below it.
    // No mark is expected, whether the input had one or not.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                                 "<a t=\"\xC3\xA9\xE2\x82\xAC\" >\xE6\x97\xA5</a>\n";
    // The run to standard output comes first, while the file is still wide. The run in place then
    // turns it into UTF-8, so in the other order this one would test nothing wide.
    const Outcome got = runCli({"format", "--document", path});
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, expected);
    EXPECT_EQ(runCli({"format", "-i", "--document", path}).status, 0);
    EXPECT_EQ(readBack(path), expected);
}

// Of the five rows, two have no mark, one for each width, and both are covered by the declaration
// that the text holds.
const WideCase wideCases[] = {
    {"Utf16LittleEndian", 2, false, true},      {"Utf16BigEndian", 2, true, true},
    {"Utf16DeclaredOnly", 2, false, false},     {"Utf32LittleEndian", 4, false, true},
    {"Utf32BigEndianDeclared", 4, true, false},
};

INSTANTIATE_TEST_SUITE_P(Cli, WideInput, testing::ValuesIn(wideCases),
                         [](const testing::TestParamInfo<WideCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CliTest, BrokenUtf16IsNamed) {
    // The first eight bytes are the mark and "<a>". Then come 00 D8, which is U+D800 in
    // little-endian order: the first half of a surrogate pair with nothing after it. The position
    // counts from 1, so the broken unit starts at byte 9. Both parts hold NULs and are given with
    // their lengths.
    const std::string text = std::string("\xFF\xFE<\0a\0>\0", 8) + std::string("\x00\xD8", 2);
    const Outcome got = runCli({"check", "-"}, text);
    EXPECT_EQ(got.err, "<stdin>: byte 9 is not valid UTF-16LE text\n");
    EXPECT_EQ(got.status, 2);
}

// Standard input that fails as a read of a folder does.
class FailingInput : public std::streambuf {
protected:
    // Called when a read finds the buffer empty, which is at the first read, since this buffer has
    // none. Reads of a whole block come through here too, as the default xsgetn asks for
    // characters this way. errno is set right before the throw because the expected message ends
    // in the system's text for it.
    int_type underflow() override {
        errno = EISDIR;
        throw std::ios_base::failure("read");
    }
};

TEST(CliTest, FailedReadOfStandardInputSaysWhy) {
    FailingInput buffer;
    // Built by hand, since runCli can pass a text but not a stream that fails.
    std::istream in(&buffer);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(tovelin::cli::run({"check", "-"}, in, out, err), 2);
    EXPECT_EQ(err.str(), "tovelin: cannot read standard input: Is a directory\n");
}

// A stream that holds little: past a few bytes it runs out of memory.
class SmallMemoryBuffer : public std::stringbuf {
protected:
    // Called when the stream buffer has no room left, not for every character. The length is
    // therefore checked only at those moments, and more than 64 characters may have been taken
    // before the exception comes.
    int_type overflow(int_type c) override {
        if (str().size() > 64)
            throw std::bad_alloc();
        return std::stringbuf::overflow(c);
    }
};

TEST(CliTest, OutOfMemoryWhileWritingSuggestsOneLine) {
    SmallMemoryBuffer buffer;
    std::ostream out(&buffer);
    // Without this the stream would catch the exception of its buffer and just set badbit. With
    // badbit in the mask it throws the same std::bad_alloc on, and the program meets it as it
    // would meet a real shortage of memory.
    out.exceptions(std::ios::badbit);
    std::istringstream in("<a>" + std::string(5000, ' ') + "<b><c/></b></a>");
    std::ostringstream err;
    EXPECT_EQ(tovelin::cli::run({"format", "-"}, in, out, err), 2);
    EXPECT_EQ(err.str(), "tovelin: <stdin>: out of memory while writing the text; indented text"
                         " can be far larger than its file (its indentation grows with the"
                         " square of the depth), and --one-line writes it without"
                         " indentation\n");
}

// Options of the program, and what they mean to the library.
struct WholeTreeRun {
    const char* name;
    // What the program is given; the fields below say the same in the terms of the library and
    // have to be kept in step with it by hand.
    std::vector<std::string> options;
    // Decides which ParseOptions the library gets, and whether it prints as standard XML.
    bool lenient;
    // True for the standard runs though they do not pass --document: standard XML is read as a
    // whole document. In the lenient dialect only --document asks for that.
    bool document;
    bool newline;
    const char* lineBreak;
    const char* indent;
};

// In the run on one line the line break is still "\n", although none is written between the nodes:
// it is the one that ends the output.
const WholeTreeRun wholeTreeRuns[] = {
    {"standard", {}, false, true, true, "\n", "\t"},
    {"spaces and CR LF", {"--indent=2", "--crlf"}, false, true, true, "\r\n", "  "},
    {"one line", {"--one-line"}, false, true, false, "\n", "\t"},
    {"lenient element", {"--lenient"}, true, false, true, "\n", "\t"},
    {"lenient document", {"--lenient", "--document", "--indent=1"}, true, true, true, "\n", " "},
};

// What format writes for input when it holds the whole tree: the tree's
// text without the line breaks before its first node, and one line break
// after the last.
std::string wholeTreeText(const std::string& input, const WholeTreeRun& run) {
    tovelin::ParseOptions options =
        run.lenient ? tovelin::ParseOptions() : tovelin::standardXmlOptions();
    // Both are declared, but one of them stays empty: the run decides which is filled and printed.
    // The results of the parse calls are not looked at, since some inputs load with something left
    // out, which the runs with --lossy accept.
    tovelin::XmlNode node;
    tovelin::XmlDocument document;
    if (run.document)
        document.parseDocument(input.c_str(), &options);
    else
        node.parseElement(input.c_str(), options);
    tovelin::PrintOptions print;
    print.newline = run.newline;
    print.lineBreak = run.lineBreak;
    print.indent = run.indent;
    print.standardXml = !run.lenient;
    // Both sides of the conditional need one type, so the document is seen as the XmlNode it is
    // derived from. The cast is to a reference; a cast to a value would copy the base part alone.
    std::string text =
        (run.document ? static_cast<tovelin::XmlNode&>(document) : node).toText(print);
    const std::string lineBreak = run.lineBreak;
    std::size_t start = 0;
    // Goes over the line breaks at the front one by one. With "\r\n" as the break, "\r\n<a/>"
    // moves start from 0 to 2 and gives "<a/>" and one "\r\n". At the end of the text compare
    // finds nothing that matches, so the loop stops there too.
    while (text.compare(start, lineBreak.size(), lineBreak) == 0)
        start += lineBreak.size();
    return text.substr(start) + lineBreak;
}

// The last two inputs do not load cleanly: one leaves its elements open, the other has text after
// the top element. Others hold text between elements, comments, CDATA sections and backslashes,
// which the two dialects treat differently. Each input meets each of the five runs.
const char* const streamedInputs[] = {
    "<a/>",
    "<a x='1'>v &amp; w</a>",
    "<a x='&quot;1&lt;'><b>t</b><c/></a>",
    "<a>v<b/><c>t</c></a>",
    "<a><b/>v</a>",
    "<p>Hello <b>world</b> again <i>and</i> more</p>",
    "<a>\n  <p>x <b>y</b> z</p>\n  <q/>\n</a>\n",
    ("<?xml version='1.0'?>\n<!DOCTYPE a [<!ENTITY e 'x'>]>\n<!--c--><a><b/></a><!--d-->\n<?t "
     "x='1'?>"),
    "<a><!--c--><b/><![CDATA[<x>]]><?p q='1'?><c>t<!--d--></c></a>",
    "<a>&#60;&#x263A;<b>&#38;</b></a>",
    "<a><b>t<![CDATA[x]]></b><![CDATA[y]]></a>",
    "<a x='C:\\\\t'>a\\<b<b/>\\&amp;</a>",
    "<a><b>text<c>",
    "<a><b/></a> tail",
};

// Whatever the options, a file formats to what writing its whole tree
// gives, or, when its load is refused, to nothing at all.
class StreamedFormat : public InPlaceTest {};

TEST_F(StreamedFormat, WritesWhatTheWholeTreeGives) {
    for (const WholeTreeRun& run : wholeTreeRuns) {
        for (const char* input : streamedInputs) {
            SCOPED_TRACE(std::string(run.name) + ": " + input);
            // Comes from the library directly, not from the program, so that the two ways of
            // writing are checked against each other and not against fixed texts.
            const std::string expected = wholeTreeText(input, run);
            std::vector<std::string> args = {"format"};
            args.insert(args.end(), run.options.begin(), run.options.end());

            std::vector<std::string> lossy = args;
            lossy.insert(lossy.end(), {"--lossy", "-"});
            // With --lossy each of these inputs has to be accepted, so here the text is compared
            // without conditions.
            const Outcome accepted = runCli(lossy, input);
            EXPECT_EQ(accepted.status, 0) << accepted.err;
            EXPECT_EQ(accepted.out, expected);

            std::vector<std::string> strict = args;
            strict.push_back("-");
            const Outcome checked = runCli(strict, input);
            // Without --lossy a run may refuse its input, and then not even a first part of the
            // text may have been written.
            EXPECT_EQ(checked.out, checked.status == 0 ? expected : "");

            const std::string path = file("a.xml", input);
            std::vector<std::string> inPlace = args;
            // Here -i stands after the other options and not before them, which the program has to
            // take as the same.
            inPlace.insert(inPlace.end(), {"-i", path});
            const Outcome replaced = runCli(inPlace);
            // The run in place has to come to the same verdict as the one on standard input;
            // otherwise one of them would accept a loss that the other reports.
            EXPECT_EQ(replaced.status, checked.status) << replaced.err;
            // The file holds either the complete new text or its input, byte for byte. file()
            // writes the input anew in each turn, so the turns do not depend on each other.
            EXPECT_EQ(readBack(path), replaced.status == 0 ? expected : input);
        }
    }
}

} // namespace
