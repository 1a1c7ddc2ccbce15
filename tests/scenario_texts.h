// The texts that each scenario shows with its built-in sample, shared by the
// scenario tests and the console program's tests.
//
// Written in a notation that keeps the layout readable: → stands for one TAB
// and ¶ for the line break "\r\n"; every other character stands for itself.
// Each text is split where a line break begins, so a written-out tree reads
// one node per source line.
#ifndef TOVELIN_TESTS_SCENARIO_TEXTS_H
#define TOVELIN_TESTS_SCENARIO_TEXTS_H

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "scenarios.h"

namespace tovelin::expected {

/// The text that a notation stands for.
inline std::string fromNotation(std::string_view notation) {
    constexpr std::string_view tab = "→";
    constexpr std::string_view lineBreak = "¶";
    std::string text;
    for (std::size_t i = 0; i < notation.size();) {
        if (notation.compare(i, tab.size(), tab) == 0) {
            text += '\t';
            i += tab.size();
        } else if (notation.compare(i, lineBreak.size(), lineBreak) == 0) {
            text += "\r\n";
            i += lineBreak.size();
        } else {
            text += notation[i++];
        }
    }
    return text;
}

/// The web address inside sampleHtml: what stands between "href='" and the
/// next apostrophe.
inline std::string htmlAddress() {
    const char* begin = std::strstr(sampleHtml, "href='");
    if (begin == nullptr) {
        return {};
    }
    begin += std::strlen("href='");
    const char* end = std::strchr(begin, '\'');
    return end == nullptr ? std::string() : std::string(begin, end);
}

inline constexpr const char* addressBook = //
    R"(¶<AddressBook description="book of zed" >)"
    R"(¶→<Person type="me" >)"
    R"(¶→→<Name>Rask,Dova Len</Name>)"
    R"(¶→→<Nick>zed</Nick>)"
    R"(¶→</Person>)"
    R"(¶→<Person type="friend" >)"
    R"(¶→→<Name>Tamm,Oli Veer</Name>)"
    R"(¶→→<Nick>otv</Nick>)"
    R"(¶→</Person>)"
    R"(¶→<Person type="friend" >)"
    R"(¶→→<Name>Pell,Ari Sund</Name>)"
    R"(¶→→<Nick>kestrel</Nick>)"
    R"(¶→</Person>)"
    R"(¶→<Information count="3" />)"
    R"(¶</AddressBook>)";

// The four children of the address book, each written from depth 0.
inline constexpr const char* person1 = //
    R"(¶<Person type="me" >)"
    R"(¶→<Name>Rask,Dova Len</Name>)"
    R"(¶→<Nick>zed</Nick>)"
    R"(¶</Person>)";
inline constexpr const char* person2 = //
    R"(¶<Person type="friend" >)"
    R"(¶→<Name>Tamm,Oli Veer</Name>)"
    R"(¶→<Nick>otv</Nick>)"
    R"(¶</Person>)";
inline constexpr const char* person3 = //
    R"(¶<Person type="friend" >)"
    R"(¶→<Name>Pell,Ari Sund</Name>)"
    R"(¶→<Nick>kestrel</Nick>)"
    R"(¶</Person>)";
inline constexpr const char* information = R"(¶<Information count="3" />)";

inline constexpr const char* addressBookWithoutFirstPerson = //
    R"(¶<AddressBook description="book of zed" >)"
    R"(¶→<Person type="friend" >)"
    R"(¶→→<Name>Tamm,Oli Veer</Name>)"
    R"(¶→→<Nick>otv</Nick>)"
    R"(¶→</Person>)"
    R"(¶→<Person type="friend" >)"
    R"(¶→→<Name>Pell,Ari Sund</Name>)"
    R"(¶→→<Nick>kestrel</Nick>)"
    R"(¶→</Person>)"
    R"(¶→<Information count="3" />)"
    R"(¶</AddressBook>)";

inline constexpr const char* noCloseTagMessage = R"('<NoCloseTag> ... </XML>' is not wel-formed.)";
inline constexpr const char* noCloseTagTree = //
    R"(¶<XML>)"
    R"(¶→<NoCloseTag type="me" >)"
    R"(¶→→<Name>Rask,Dova Len</Name>)"
    R"(¶→→<Nick>zed</Nick>)"
    R"(¶→</NoCloseTag>)"
    R"(¶</XML>)";

inline constexpr const char* escapedAttribute = //
    R"(¶<XML>)"
    R"(¶→<TAG attr="&lt;&apos;asdf&quot;&gt;" >asdf</TAG>)"
    R"(¶</XML>)";

inline constexpr const char* spacedValues = //
    R"(¶<XML>)"
    R"(¶→<TAG attr="   qwer      " >        asdf       </TAG>)"
    R"(¶</XML>)";
inline constexpr const char* trimmedValues = //
    R"(¶<XML>)"
    R"(¶→<TAG attr="qwer" >asdf</TAG>)"
    R"(¶</XML>)";
inline constexpr const char* trimmedValuesOneLine = R"(<XML><TAG attr="qwer" >asdf</TAG></XML>)";

inline constexpr const char* bareAmpersandDefaultTable = //
    R"(¶<XML>)"
    R"(¶→<TAG attr="&amp;asdf&gt;" />)"
    R"(¶</XML>)";
inline constexpr const char* bareAmpersandOwnTable = //
    R"(¶<XML>)"
    R"(¶→<TAG attr="&amp;asdf>" />)"
    R"(¶</XML>)";

inline constexpr const char* backslashPath = //
    R"(¶<XML>)"
    R"(¶→<TAG attr="c:\myaa" >asdf</TAG>)"
    R"(¶</XML>)";
inline constexpr const char* backslashPathValue = R"(c:\myaa)";

inline constexpr const char* addressBookFields = R"(¶<AddressBook description="book of zed" />)";
inline constexpr const char* addressBookInUnnamed = //
    R"(¶<>)"
    R"(¶→<AddressBook description="book of zed" >)"
    R"(¶→→<Person type="me" >)"
    R"(¶→→→<Name>Rask,Dova Len</Name>)"
    R"(¶→→→<Nick>zed</Nick>)"
    R"(¶→→</Person>)"
    R"(¶→→<Person type="friend" >)"
    R"(¶→→→<Name>Tamm,Oli Veer</Name>)"
    R"(¶→→→<Nick>otv</Nick>)"
    R"(¶→→</Person>)"
    R"(¶→→<Person type="friend" >)"
    R"(¶→→→<Name>Pell,Ari Sund</Name>)"
    R"(¶→→→<Nick>kestrel</Nick>)"
    R"(¶→→</Person>)"
    R"(¶→→<Information count="3" />)"
    R"(¶→</AddressBook>)"
    R"(¶</>)";

inline constexpr const char* sections = //
    R"(¶<a>)"
    R"(¶→<![CDATA[some data]]>)"
    R"(¶→<![CDATA[some data2]]>)"
    R"(¶→→value→)"
    R"(¶</a>)";

// The forced document load of the HTML sample, before and after its address.
inline constexpr const char* htmlBeforeAddress = //
    R"(¶)"
    R"(¶<html>)"
    R"(¶→<body width="100" >)"
    R"(¶→→<font name="system" size="1" />)"
    R"(¶→→<a href=")";
inline constexpr const char* htmlAfterAddress = //
    R"(" target="_blank" >)"
    R"(¶→→→<HR>→ Thanks  </HR>)"
    R"(¶→→→→ )"
    R"(¶→→</a>)"
    R"(¶→→     Some times I got say...→ )"
    R"(¶→</body>)"
    R"(¶→  )"
    R"(¶</html>)";
/// What the failing element load of the HTML sample records.
inline constexpr const char* htmlMismatchMessage = R"('<HR> ... </body>' is not wel-formed.)";

inline constexpr const char* nested = //
    R"(¶<A>)"
    R"(¶→<B>)"
    R"(¶→→<C/>)"
    R"(¶→→<D/>)"
    R"(¶→→  )"
    R"(¶→</B>)"
    R"(¶→  )"
    R"(¶</A>)";
inline constexpr const char* nestedFound = R"(¶<D/>)";

/// The texts that test number (1 to 12) shows, in order, in the notation
/// above.
inline std::vector<std::string> notation(int number) {
    switch (number) {
    case 1:
        return {addressBook};
    case 2:
        return {person1, person2, person3, information, // by index
                person1, person2, person3, information, // the list copy
                person1, person2, person3,              // by name
                "3"};
    case 3:
        return {addressBookWithoutFirstPerson};
    case 4:
        return {"error", noCloseTagMessage, noCloseTagTree};
    case 5:
        return {escapedAttribute};
    case 6:
        return {spacedValues, trimmedValues, trimmedValuesOneLine};
    case 7:
        return {bareAmpersandDefaultTable, bareAmpersandOwnTable};
    case 8:
        return {backslashPath, backslashPathValue};
    case 9:
        return {addressBook, addressBookFields, addressBook, addressBookInUnnamed};
    case 10:
        return {sections};
    case 11:
        return {htmlBeforeAddress + htmlAddress() + htmlAfterAddress};
    case 12:
        return {nested, nestedFound};
    default:
        return {};
    }
}

/// The texts that test number shows, in order, as show receives them.
inline std::vector<std::string> texts(int number) {
    std::vector<std::string> result;
    for (const std::string& notation : notation(number)) {
        result.push_back(fromNotation(notation));
    }
    return result;
}

} // namespace tovelin::expected

#endif
