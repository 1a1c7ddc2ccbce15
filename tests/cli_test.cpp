// The tovelin command-line program, run in-process: each case gives the
// arguments and standard input, and expects the exit status and the exact
// texts written to standard output and standard error.
#include "cli.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char usage[] = "usage: tovelin (format | check | find NAME) [OPTIONS] FILE\n";
const char noElement[] = "<stdin>: the load failed without recording an error: the text holds"
                         " no element, ends inside a start tag, or ends in text that an open"
                         " element cannot take\n";
const char unnamed[] = "<stdin>: no element was read: an end tag, or a start tag without a"
                       " name, stands where the top element should\n";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome runCli(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = tovelin::cli::run(args, in, out, err);
    return {status, out.str(), err.str()};
}

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
    std::string err;
};

std::ostream& operator<<(std::ostream& os, const CliCase& c) {
    return os << c.name;
}

class CliCaseTest : public testing::TestWithParam<CliCase> {};

TEST_P(CliCaseTest, WritesExpectedTexts) {
    const CliCase& c = GetParam();
    const Outcome got = runCli(c.args, c.input);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.status, c.status);
}

const std::string longName(300, 'y');
const std::string longAttribute(200, 'c');

const CliCase cliCases[] = {
    // format and its options
    {"Indented",
     {"format", "-"},
     "<a x='1'><b>t</b><c/></a>",
     0,
     "<a x=\"1\" >\r\n\t<b>t</b>\r\n\t<c/>\r\n</a>\r\n",
     ""},
    {"OneLine",
     {"format", "--one-line", "-"},
     "<a x='1'><b>t</b><c/></a>",
     0,
     "<a x=\"1\" ><b>t</b><c/></a>\n",
     ""},
    {"OptionAfterFile", {"format", "-", "--one-line"}, "<a><b/></a>", 0, "<a><b/></a>\n", ""},
    {"Quote", {"format", "--quote='", "-"}, "<a x=\"1\"/>", 0, "<a x='1' />\r\n", ""},
    {"EncodesByDefault", {"format", "-"}, "<a>1 &lt; 2</a>", 0, "<a>1 &lt; 2</a>\r\n", ""},
    {"NoEncode", {"format", "--no-encode", "-"}, "<a>1 &lt; 2</a>", 0, "<a>1 < 2</a>\r\n", ""},
    {"KeepsPadding", {"format", "-"}, "<a> t </a>", 0, "<a> t </a>\r\n", ""},
    {"Trim", {"format", "--trim", "-"}, "<a> t </a>", 0, "<a>t</a>\r\n", ""},
    {"RemovesEscapes", {"format", "-"}, "<a>x\\y</a>", 0, "<a>xy</a>\r\n", ""},
    {"NoEscape", {"format", "--no-escape", "-"}, "<a>x\\y</a>", 0, "<a>x\\y</a>\r\n", ""},
    {"Force", {"format", "--force", "-"}, "<a><b></a>", 0, "<a>\r\n\t<b/>\r\n</a>\r\n", ""},
    {"WithoutForce",
     {"format", "-"},
     "<a><b></a>",
     1,
     "",
     "<stdin>:1:11: '<b> ... </a>' is not wel-formed. (EndTagMismatch)\n"
     "<a><b></a>\n"
     "          ^\n"},
    {"ElementDropsSections",
     {"format", "-"},
     "<?xml version='1.0'?><!--c--><a/>",
     0,
     "<a/>\r\n",
     ""},
    {"Document",
     {"format", "--document", "-"},
     "<?xml version='1.0'?><!--c--><a/>",
     0,
     "<?xml version=\"1.0\" ?>\r\n<!--c-->\r\n<a/>\r\n",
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
    {"EndsInTextAfterLastChild", {"check", "-"}, "<a>x<b/>y", 1, "", noElement},
    {"EndTagFirst", {"check", "-"}, "</a>", 1, "", unnamed},
    {"EndTagFirstInDocument", {"check", "--document", "-"}, "</a>", 1, "", unnamed},

    // find
    {"Find", {"find", "y", "-"}, "<r><x><y k='v'>t</y></x></r>", 0, "<y k=\"v\" >t</y>\r\n", ""},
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

    // text that is not text
    {"NulByte",
     {"check", "-"},
     std::string("<a>\n <b>\0</b></a>", 16),
     2,
     "",
     "<stdin>:2:5: the text holds a NUL byte, so it is not XML text\n"},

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
     {"check", "a.xml", "b.xml"},
     "",
     2,
     "",
     std::string("tovelin: unexpected argument 'b.xml'\n") + usage},
    {"QuoteNeedsOneCharacter",
     {"format", "--quote=ab", "-"},
     "",
     2,
     "",
     std::string("tovelin: --quote takes one character, as in --quote=\"'\"\n") + usage},
    {"QuoteWithoutCharacter",
     {"format", "--quote", "-"},
     "",
     2,
     "",
     std::string("tovelin: --quote takes one character, as in --quote=\"'\"\n") + usage},
};

INSTANTIATE_TEST_SUITE_P(Cli, CliCaseTest, testing::ValuesIn(cliCases),
                         [](const testing::TestParamInfo<CliCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CliTest, HelpGoesToStandardOutput) {
    const Outcome got = runCli({"check", "--help"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out.rfind(usage, 0), 0u) << got.out;
    EXPECT_EQ(got.err, "");
}

// Files on disk, in the test's own temporary directory.
class CliFileTest : public testing::Test {
protected:
    std::string pathOf(const char* name) const { return testing::TempDir() + name; }

    std::string write(const char* name, const std::string& text) const {
        const std::string path = pathOf(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    void TearDown() override {
        for (const std::string& path : written_) {
            std::remove(path.c_str());
        }
    }

    std::string writeTemporary(const char* name, const std::string& text) {
        written_.push_back(write(name, text));
        return written_.back();
    }

private:
    std::vector<std::string> written_;
};

TEST_F(CliFileTest, MissingFileIsNamed) {
    const std::string path = pathOf("tovelin-cli-no-such-file.xml");
    const Outcome got = runCli({"check", path});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "tovelin: cannot read '" + path + "': No such file or directory\n");
}

TEST_F(CliFileTest, DirectoryIsRefused) {
    const std::string path = testing::TempDir();
    const Outcome got = runCli({"format", path});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err, "tovelin: '" + path + "' is a directory, not a file\n");
}

TEST_F(CliFileTest, ErrorsNameTheFile) {
    const std::string path = writeTemporary("tovelin-cli-broken.xml", "<a>\n<b/ >\n</a>\n");
    const Outcome got = runCli({"check", path});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, path + ":2:4: Element must be closed. (ElementNotClosed)\n<b/ >\n   ^\n");
}

// A text far larger than any read buffer arrives whole, from a file and from
// standard input alike: its last element is found.
std::string bigText() {
    std::string text = "<r>";
    for (int i = 0; i < 50000; ++i) {
        text += "<item n='" + std::to_string(i) + "'>value</item>\n";
    }
    return text + "<last k='end'/></r>\n";
}

TEST_F(CliFileTest, BigFileIsReadWhole) {
    const std::string path = writeTemporary("tovelin-cli-big.xml", bigText());
    const Outcome got = runCli({"find", "last", path});
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, "<last k=\"end\" />\r\n");
    EXPECT_EQ(got.status, 0);
}

TEST(CliTest, BigStandardInputIsReadWhole) {
    const Outcome got = runCli({"find", "last", "-"}, bigText());
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, "<last k=\"end\" />\r\n");
    EXPECT_EQ(got.status, 0);
}

} // namespace
