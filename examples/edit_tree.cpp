// Reads a small menu, changes it, copies a branch and writes the tree,
// indented and on one line.
#include <iostream>

#include <tovelin/tovelin.h>

int main() {
    tovelin::ParseOptions options;
    tovelin::XmlNode menu;
    if (!menu.parseElement("<menu><item name='tea' price='2'/><item name='cake' price='4'/></menu>",
                           options)) {
        std::cerr << "cannot read the menu: " << options.errorMessage << '\n';
        return 1;
    }

    // Change an attribute and add one.
    tovelin::XmlNode* cake = menu.childAt(1);
    cake->attributeNamed("price")->value = "5";
    cake->appendNewAttribute("vegan", "no");

    // Add a new element: the menu takes it over and will destroy it.
    auto* soup = new tovelin::XmlNode;
    soup->name = "item";
    soup->value = "of the day";
    soup->appendNewAttribute("name", "soup");
    menu.adoptChild(soup);

    // Copy the first item's branch to the end, then drop the original.
    tovelin::XmlNode* coffee = menu.appendTreeCopy(menu.childAt(0));
    coffee->attributeNamed("name")->value = "coffee";
    menu.destroyChild(menu.childAt(0));

    // Indented output puts "\r\n" and one TAB per level before every node.
    std::cout << "Indented:" << menu.toText(tovelin::defaultPrintOptions) << "\n\n";

    tovelin::PrintOptions compact;
    compact.newline = false;
    compact.quoteChar = '\'';
    std::cout << "One line:\n" << menu.toText(compact) << '\n';
    return 0;
}
