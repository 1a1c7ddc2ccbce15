// Reads a tree, changes it and writes it back on one line.
#include <iostream>

#include <tovelin/tovelin.h>

int main() {
    tovelin::ParseOptions options;
    tovelin::XmlNode book;
    if (!book.parseElement("<book title='Tovelin'><chapter>Reading</chapter></book>", options)) {
        std::cerr << options.errorMessage << '\n';
        return 1;
    }
    book.childNamed("chapter")->value = "Reading & writing";
    book.appendNewAttribute("edition", "2");

    tovelin::PrintOptions oneLine;
    oneLine.newline = false;
    std::cout << book.toText(oneLine) << '\n';
}
