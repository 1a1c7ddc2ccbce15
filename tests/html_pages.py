#!/usr/bin/env python3
"""Reads a seeded sample of the real HTML pages that Debian packages install
with Tovelin's HTML reading and with html5lib, and compares the two trees.

Both trees are flattened into a sequence of element starts (name and
attributes), element ends and text, with the html, head, body and tbody
elements that html5lib implies left out on both sides, comments and the
document type left out, and each stretch of text between two elements with
its runs of white space collapsed, and trimmed next to the tags of blocks
(where white space shows nowhere; next to other tags it parts words, and
must stay as the page has it). A page matches when the two
sequences are equal. Prints the share that matches and, for each page that
does not, the first place where the sequences differ. With --through-output
the pages are written by `tovelin format --html`, which must exit 0, and
html5lib's reading of that output is compared with its reading of the page;
formatting that output once more must give it back byte for byte.
"""

import argparse
import collections
import json
import os
import random
import re
import subprocess
import sys
from multiprocessing import Pool

import html5lib

LEFT_OUT = {"html", "head", "body", "tbody"}
NAMESPACE_PREFIXES = {
    "http://www.w3.org/1999/xlink": "xlink",
    "http://www.w3.org/XML/1998/namespace": "xml",
    "http://www.w3.org/2000/xmlns/": "xmlns",
}
SPACE = re.compile(r"[ \t\n\f\r]+")
# Elements that browsers lay out as blocks (or that never show, in the head):
# white space next to their tags shows nowhere, where next to other tags it
# is a space between words.
BLOCKS = set("""address area article aside base basefont bgsound blockquote br caption center
    col colgroup datalist dd details dialog dir div dl dt fieldset figcaption figure footer form
    frame frameset h1 h2 h3 h4 h5 h6 header hgroup hr legend li link listing main menu meta nav
    noframes ol optgroup option p param plaintext pre script search section source style summary
    table template td tfoot th thead title tr track ul xmp""".split())
CHARSET = re.compile(r"charset\s*=\s*[^\s;]*", re.IGNORECASE)


def package_pages(package):
    """The HTML files (not links) that a package installs, sorted."""
    listing = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True)
    pages = []
    for line in listing.stdout.splitlines():
        if line.endswith((".html", ".htm")) and os.path.isfile(line) and not os.path.islink(line):
            pages.append(line)
    return sorted(pages)


def sample(packages, count, seed):
    """Up to count (package, page) pairs, taken in turn from each package's
    shuffled list."""
    rng = random.Random(seed)
    lists = []
    for package in packages:
        pages = package_pages(package)
        rng.shuffle(pages)
        lists.append((package, pages))
    chosen = []
    while len(chosen) < count and any(pages for _, pages in lists):
        for package, pages in lists:
            if pages and len(chosen) < count:
                chosen.append((package, pages.pop()))
    return chosen


class Events:
    """The flattened sequence of a tree."""

    def __init__(self):
        self.items = []
        self.text = []

    def flush(self):
        text = SPACE.sub(" ", "".join(self.text))
        self.text = []
        if text:
            self.items.append(("text", text))

    def settled(self):
        """The items, with the white space that shows nowhere taken out of
        each text: at the ends of the page and next to the tags of blocks."""
        def block(at):
            return at < 0 or at >= len(self.items) or self.items[at][1] in BLOCKS
        settled = []
        for at, item in enumerate(self.items):
            if item[0] == "text":
                text = item[1]
                if block(at - 1):
                    text = text.lstrip(" ")
                if block(at + 1):
                    text = text.rstrip(" ")
                if not text:
                    continue
                item = ("text", text)
            settled.append(item)
        return settled

    def start(self, name, attributes):
        if name in LEFT_OUT:
            return
        if name == "meta":
            # The encoding a page declares is the one it is written in,
            # which formatting may change.
            attributes = [(k, CHARSET.sub("charset=?", v) if k == "content" else v)
                          for k, v in attributes if k != "charset"]
        self.flush()
        self.items.append(("start", name, tuple(sorted(attributes))))

    def end(self, name):
        if name in LEFT_OUT:
            return
        self.flush()
        self.items.append(("end", name))

    def add_text(self, text):
        if text:
            self.text.append(text)


def local_name(name):
    """The name as written, from html5lib's "{namespace}name" of svg, math
    and the xlink, xml and xmlns attributes (names may begin with '{' too)."""
    uri, _, local = name[1:].partition("}")
    if name.startswith("{") and uri.startswith("http://www.w3.org/"):
        prefix = NAMESPACE_PREFIXES.get(uri)
        if not prefix or (prefix == "xmlns" and local == "xmlns"):
            return local
        return prefix + ":" + local
    return name


def html5lib_events(text):
    root = html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)
    events = Events()
    # Each entry: an element to open, or the name of one to close.
    stack = [root]
    while stack:
        item = stack.pop()
        if isinstance(item, tuple):
            events.end(item[0])
            events.add_text(item[1])
            continue
        if not isinstance(item.tag, str):  # a comment
            events.add_text(item.tail)
            continue
        name = local_name(item.tag)
        events.start(name, [(local_name(k), v) for k, v in item.attrib.items()])
        events.add_text(item.text)
        stack.append((name, item.tail))
        stack.extend(reversed(list(item)))
    events.flush()
    return events.settled()


def tovelin_events(tree):
    events = Events()
    stack = list(reversed(tree))
    while stack:
        item = stack.pop()
        if isinstance(item, str):
            events.add_text(item)
        elif isinstance(item, tuple):
            events.end(item[0])
        else:
            events.start(item["n"], [tuple(a) for a in item["a"]])
            stack.append((item["n"],))
            stack.extend(reversed(item["c"]))
    events.flush()
    return events.settled()


def describe(event):
    if event is None:
        return "(nothing)"
    if event[0] == "text":
        return "text %r" % event[1][:60]
    if event[0] == "start":
        return "<%s%s>" % (event[1], "".join(" %s=%r" % a for a in event[2])[:80])
    return "</%s>" % event[1]


def compare(job):
    dump, tovelin, page = job
    with open(page, "rb") as f:
        data = f.read()
    text = data.decode("utf-8", errors="replace")
    through_output = tovelin is not None
    command = [tovelin, "format", "--html", page] if through_output else [dump, page]
    run = subprocess.run(command, capture_output=True)
    if run.returncode != 0:
        return page, "%s exited with %d" % (os.path.basename(command[0]), run.returncode)
    if through_output:
        # Both as bytes, so that html5lib finds their encodings as browsers
        # do: the output must read as the same page in whatever it declares.
        ours = html5lib_events(run.stdout)
        theirs = html5lib_events(data)
    else:
        ours = tovelin_events(json.loads(run.stdout.decode("utf-8", errors="replace")))
        theirs = html5lib_events(text)
    if ours == theirs:
        return page, formatted_again(tovelin, run.stdout) if through_output else None
    at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), min(len(ours), len(theirs)))
    mine = ours[at] if at < len(ours) else None
    other = theirs[at] if at < len(theirs) else None
    return page, "event %d: Tovelin %s, html5lib %s" % (at, describe(mine), describe(other))


def formatted_again(tovelin, output):
    """Why formatting the output of a format differs from it, or None."""
    again = subprocess.run([tovelin, "format", "--html", "-"], input=output, capture_output=True)
    if again.returncode != 0:
        return "formatted again, tovelin exited with %d" % again.returncode
    if again.stdout == output:
        return None
    at = next((i for i, (a, b) in enumerate(zip(again.stdout, output)) if a != b),
              min(len(again.stdout), len(output)))
    return "formatted again, the output differs at byte %d: %r" % (at, output[max(0, at - 30):at + 30])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dump", help="the html-tree-dump program")
    parser.add_argument("--count", type=int, default=500)
    parser.add_argument("--seed", type=int, default=24)
    parser.add_argument("--min-share", type=float, default=0.97)
    parser.add_argument("--report", help="write every difference to this file")
    parser.add_argument("--through-output", metavar="TOVELIN",
                        help="compare html5lib's reading of what 'TOVELIN format --html'"
                        " writes instead")
    parser.add_argument("packages", nargs="+")
    args = parser.parse_args()

    pages = sample(args.packages, args.count, args.seed)
    if len(pages) < args.count:
        print("html-pages: only %d pages found in %s" % (len(pages), " ".join(args.packages)))
        return 1
    package_of = dict((page, package) for package, page in pages)
    with Pool(os.cpu_count() or 2) as pool:
        jobs = [(args.dump, args.through_output, page) for _, page in pages]
        results = pool.map(compare, jobs, chunksize=4)
    failures = [(page, why) for page, why in results if why]
    share = 1 - len(failures) / len(pages)
    by_package = collections.Counter(package_of[page] for page, _ in failures)
    lines = ["%s: %s" % (page, why) for page, why in failures]
    if args.report:
        with open(args.report, "w") as f:
            f.write("\n".join(lines) + "\n")
    what = "written and read back by html5lib as the page" if args.through_output else \
        "read as html5lib reads them"
    print("html-pages: %d of %d pages %s (%.1f %%)"
          % (len(pages) - len(failures), len(pages), what, 100 * share))
    for line in lines[:20]:
        print("  " + line)
    if by_package:
        print("  failures by package: " + ", ".join("%s %d" % kv for kv in by_package.most_common()))
    return 0 if share >= args.min_share else 1


if __name__ == "__main__":
    sys.exit(main())
