"""Formats every well-formed XML file under the given folders (XML, SVG, UI,
XSL and XHTML files, and HTML pages that declare an XHTML document type)
with `tovelin format` and checks the result with lxml as judge.

Each file must either come back (exit 0) as a document that lxml reads as the
same tree, text made of white space only aside (unless xml:space="preserve"
keeps it), or be refused (exit 1) with a
message that starts with the file's name and says what was left out. An
input the program cannot read as text (exit 2, such as an encoding it does
not convert) is counted apart. A success with a different tree, or any other
outcome, fails the check; so does an output that formatting again changes.
Prints the counts.

usage: xml_files.py TOVELIN FOLDER...
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import threading

from lxml import etree

SUFFIXES = (".xml", ".svg", ".ui", ".xsl", ".xhtml")
# HTML pages that declare an XHTML document type are XML too.
PAGE_SUFFIXES = (".html", ".htm")
# Read without the network and without external DTDs; entities declared in
# the document itself are expanded.
PARSER_OPTIONS = dict(no_network=True, load_dtd=False, huge_tree=True, remove_blank_text=False)
# XHTML that uses the named references of HTML is read with its DTD, found
# through the XML catalog, which declares them, as browsers read XHTML. The
# DTD also gives the root element the XHTML namespace, which a reader without
# it does not, so those files are compared without namespaces.
XHTML_PARSER_OPTIONS = dict(PARSER_OPTIONS, load_dtd=True)

# The files are judged in several threads, and an lxml parser must not be
# used by two threads at once: each thread makes its own.
parsers = threading.local()


def parser(xhtml=False):
    if not hasattr(parsers, "plain"):
        parsers.plain = etree.XMLParser(**PARSER_OPTIONS)
        parsers.xhtml = etree.XMLParser(**XHTML_PARSER_OPTIONS)
    return parsers.xhtml if xhtml else parsers.plain


def declares_xhtml(path):
    with open(path, "rb") as f:
        return b"//DTD XHTML" in f.read(1024)


def expected_tree(path):
    """The tree lxml reads, and whether it took the file's DTD to read it."""
    try:
        return etree.parse(path, parser()), False
    except etree.XMLSyntaxError:
        if not declares_xhtml(path):
            raise
        return etree.parse(path, parser(xhtml=True)), True


# A general entity declared with a literal that holds markup, written or as
# a character reference.
MARKUP_ENTITY = re.compile(rb"""<!ENTITY\s+[^\s%]\S*\s+("[^"]*"|'[^']*')""")
MARKUP_IN_LITERAL = re.compile(rb"<|&#0*60;|&#x0*3c;", re.IGNORECASE)


def declares_markup_entities(path):
    """Whether the file declares an entity whose text holds markup. libxml2
    does not give the elements and attributes read from such markup the
    namespaces in scope where the entity is referred to, so those files are
    compared without namespaces."""
    with open(path, "rb") as f:
        head = f.read(1 << 16)
    return any(MARKUP_IN_LITERAL.search(m.group(1)) for m in MARKUP_ENTITY.finditer(head))


def local_names(tree):
    for node in tree.iter():
        if isinstance(node.tag, str) and node.tag.startswith("{"):
            node.tag = etree.QName(node).localname
    etree.cleanup_namespaces(tree)
    return tree


# The documentation of the other XML libraries that the benchmarks install:
# their sample files are not test data for this one.
PEER_DOCS = re.compile(r"/doc/lib(pugixml|tinyxml2|rapidxml|xml2)[^/]*$")


def find_files(folders):
    for folder in folders:
        for root, folders_below, names in os.walk(folder):
            if PEER_DOCS.search(root):
                folders_below.clear()
                continue
            for name in sorted(names):
                path = os.path.join(root, name)
                if not os.path.isfile(path) or os.path.islink(path):
                    continue
                if name.endswith(SUFFIXES) or (name.endswith(PAGE_SUFFIXES) and declares_xhtml(path)):
                    yield path


PSEUDO_ATTRIBUTE = re.compile(r"""\s*([^\s=]+)\s*=\s*(?:"([^"]*)"|'([^']*)')""")


def instruction_data(text):
    """A processing instruction's data as compared: as name, value pairs when
    it is made of them (so that quotes and spacing do not count), else as it
    stands."""
    text = text or ""
    pairs, at = [], 0
    while True:
        match = PSEUDO_ATTRIBUTE.match(text, at)
        if not match:
            break
        pairs.append((match.group(1), match.group(2) if match.group(2) is not None else match.group(3)))
        at = match.end()
    return tuple(pairs) if text[at:].strip() == "" else text


XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space"


def text_of(text, preserve=False):
    """A text as compared: white space only counts as none, unless it is
    kept by xml:space="preserve"."""
    if text is None:
        return ""
    return text if preserve or text.strip() else ""


def preserves(node, inherited):
    """Whether xml:space keeps the white space inside node; None, when no
    xml:space counts, stays None."""
    value = node.get(XML_SPACE) if isinstance(node.tag, str) else None
    return inherited if value is None or inherited is None else value == "preserve"


def attribute_name(name, local):
    return etree.QName(name).localname if local and name.startswith("{") else name


def shape(node, local_attributes=False, preserve=False):
    """Everything of a node that the comparison looks at; with
    local_attributes, attribute names without their namespaces; preserve
    tells whether the white space around node is kept."""
    if isinstance(node, etree._Comment):
        head = ("comment", node.text or "")
    elif isinstance(node, etree._ProcessingInstruction):
        head = ("pi", node.target, instruction_data(node.text))
    elif isinstance(node, etree._Entity):
        head = ("entity", node.name)
    else:
        attributes = ((attribute_name(k, local_attributes), v) for k, v in node.attrib.items())
        head = ("element", node.tag, tuple(sorted(attributes)))
    # The data of an instruction is its text too; it is compared in the head.
    inside = preserves(node, preserve)
    text = "" if isinstance(node, etree._ProcessingInstruction) else text_of(node.text, inside)
    children = ((shape(c, local_attributes, inside), text_of(c.tail, inside)) for c in node)
    return (head, text, tuple(children))


def document_shape(tree, local_attributes=False, spaces=True):
    """The shape of the document; without spaces, no xml:space keeps white
    space."""
    root = tree.getroot()
    before = [shape(n) for n in reversed(list(root.itersiblings(preceding=True)))]
    after = [shape(n) for n in root.itersiblings()]
    preserve = False if spaces else None
    return (tuple(before), shape(root, local_attributes, preserve), tuple(after))


def compared_shape(tree, with_dtd, markup_entities):
    """The shape the comparison sees: names without namespaces for files read
    with their DTD, and for files declaring markup entities, whose attribute
    names go without them too. The white space that xml:space keeps counts,
    except in files read with their DTD: the output is read without it, so
    the defaults it gives xml:space (on XHTML's pre) are not there."""
    if with_dtd or markup_entities:
        tree = local_names(tree)
    return document_shape(tree, local_attributes=markup_entities, spaces=not with_dtd)


def judge(tovelin, path):
    """('whole' | 'refused' | 'unreadable' | 'not well-formed' | 'wrong', detail)"""
    try:
        tree, with_dtd = expected_tree(path)
        markup_entities = declares_markup_entities(path)
        expected = compared_shape(tree, with_dtd, markup_entities)
    except (etree.XMLSyntaxError, OSError, ValueError):
        return "not well-formed", ""
    run = subprocess.run([tovelin, "format", path], capture_output=True, timeout=60)
    message = run.stderr.decode("utf-8", "replace").split("\n")[0]
    if run.returncode == 1 and message.startswith(path + ":") and len(message) > len(path) + 2:
        return "refused", message[len(path) + 1 :].strip()
    if run.returncode == 2 and message.startswith(path + ":"):
        return "unreadable", message[len(path) + 1 :].strip()
    if run.returncode != 0:
        return "wrong", "exit %d: %s" % (run.returncode, message)
    try:
        written = etree.ElementTree(etree.fromstring(run.stdout, parser()))
        got = compared_shape(written, with_dtd, markup_entities)
    except etree.XMLSyntaxError as error:
        return "wrong", "output is not XML: %s" % error
    if got != expected:
        return "wrong", "a different tree"
    again = subprocess.run([tovelin, "format", "-"], input=run.stdout, capture_output=True, timeout=60)
    if again.returncode != 0 or again.stdout != run.stdout:
        return "wrong", "formatting the output again changes it"
    return "whole", ""


def main():
    tovelin, folders = sys.argv[1], sys.argv[2:]
    files = list(find_files(folders))
    counts = {"whole": 0, "refused": 0, "unreadable": 0, "not well-formed": 0, "wrong": 0}
    reasons = {}
    wrong = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for path, (verdict, detail) in zip(files, pool.map(lambda p: judge(tovelin, p), files)):
            counts[verdict] += 1
            if verdict in ("refused", "unreadable"):
                reason = (verdict, detail.split(": ", 1)[-1])
                reasons[reason] = reasons.get(reason, 0) + 1
            elif verdict == "wrong":
                wrong.append("%s: %s" % (path, detail))
    well_formed = len(files) - counts["not well-formed"]
    share = 100.0 * counts["whole"] / well_formed if well_formed else 100.0
    print(
        "xml-files: %d files, %d well-formed: %d read back whole (%.1f %%), %d refused,"
        " %d not read as text, %d wrong"
        % (
            len(files),
            well_formed,
            counts["whole"],
            share,
            counts["refused"],
            counts["unreadable"],
            counts["wrong"],
        )
    )
    for (verdict, reason), count in sorted(reasons.items(), key=lambda item: -item[1]):
        print("  %s %4d: %s" % ("refused" if verdict == "refused" else "not read", count, reason))
    for line in wrong:
        print("  WRONG " + line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
