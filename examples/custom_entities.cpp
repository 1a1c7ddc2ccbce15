// Reads and writes with an entity table of one's own, and shows what the
// escape character does to stored values.
#include <iostream>

#include <tovelin/tovelin.h>

int main() {
    // A table knows only its own rows: "&at;" stands for '@', while "&gt;"
    // and "&apos;" mean nothing to it.
    const tovelin::Entity records[] = {
        {'&', "&amp;", 5},
        {'<', "&lt;", 4},
        {'"', "&quot;", 6},
        {'@', "&at;", 4},
    };
    const tovelin::EntityTable table(records, 4);

    tovelin::ParseOptions options;
    options.entities = &table;
    tovelin::XmlNode note;
    // In the text: say='it\'s "fine"' -- the backslash hides the apostrophe
    // from the end of the value, and is removed from the stored value.
    if (!note.parseElement("<note to='team&at;home' say='it\\'s \"fine\"'>1 &lt; 2 &amp; 3 &gt; 2"
                           "</note>",
                           options)) {
        std::cerr << "cannot read the note: " << options.errorMessage << '\n';
        return 1;
    }
    std::cout << "to:   " << note.attributeNamed("to")->value << '\n';
    std::cout << "say:  " << note.attributeNamed("say")->value << '\n';
    std::cout << "text: " << note.value << '\n';

    // Written with the same table, each character of a row becomes its
    // reference again; the "&gt;" kept as text has its '&' encoded.
    tovelin::PrintOptions print;
    print.newline = false;
    print.entities = &table;
    std::cout << note.toText(print) << '\n';

    // A doubled backslash stores one backslash; with no escape character the
    // value keeps both (the backslash still hides a quote from ending it).
    const char* path = "<path dir='C:\\\\temp\\\\'/>";
    tovelin::XmlNode withEscapes;
    withEscapes.parseElement(path, options);
    tovelin::ParseOptions noEscapes;
    noEscapes.escapeChar = 0;
    tovelin::XmlNode asWritten;
    asWritten.parseElement(path, noEscapes);
    std::cout << "escape '\\': " << withEscapes.attributeNamed("dir")->value << '\n';
    std::cout << "no escape: " << asWritten.attributeNamed("dir")->value << '\n';
    return 0;
}
