// Reads an address book as a document and looks things up in it.
#include <iostream>

#include <tovelin/tovelin.h>

int main() {
    const char* text = "<?xml version='1.0' encoding='UTF-8'?>\n"
                       "<!-- friends and colleagues -->\n"
                       "<addressbook owner='Mina'>\n"
                       "  <person id='1' name='Ada'><phone kind='work'>555-0101</phone></person>\n"
                       "  <person id='2' name='Linus'><phone kind='home'>555-0102</phone>"
                       "<city>Oslo</city></person>\n"
                       "</addressbook>\n";

    tovelin::XmlDocument document;
    if (!document.parseDocument(text)) {
        std::cerr << "cannot read the address book: " << document.parseOptions.errorMessage << '\n';
        return 1;
    }

    // The document holds the processing instruction, the comment and the
    // top element, in that order.
    std::cout << "top-level nodes: " << document.childCount() << '\n';
    const tovelin::XmlNode* book = document.topElement();
    std::cout << "owner: " << book->attributeNamed("owner")->value << '\n';

    for (const tovelin::XmlNode* person : book->childrenNamed("person")) {
        const tovelin::XmlNode* phone = person->childNamed("phone");
        std::cout << person->attributeNamed("name")->value << ": " << phone->value << " ("
                  << phone->attributeNamed("kind")->value << ")\n";
    }

    // descendantNamed searches the whole branch, depth first.
    if (const tovelin::XmlNode* city = book->descendantNamed("city")) {
        std::cout << "city: " << city->value << ", of "
                  << city->parent->attributeNamed("name")->value << '\n';
    }
    // Queries that find nothing return null.
    if (!book->childNamed("company") && !book->attributeNamed("phone")) {
        std::cout << "no company, no phone attribute\n";
    }
    std::cout << "first person's id: " << book->childAttributeValue("person", "id") << '\n';

    tovelin::PrintOptions oneLine;
    oneLine.newline = false;
    std::cout << book->childAt(1)->toText(oneLine) << '\n';
    return 0;
}
