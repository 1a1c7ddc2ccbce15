#!/usr/bin/env python3
"""Turns the JSON output of throughput_bench and growth_bench into the tables
that scripts/bench prints and bench/README.md keeps, and draws the bar chart.

Each benchmark runs several repetitions; the fastest one is kept, since on a
shared machine the slower ones measure the neighbours rather than the code.
"""
import argparse
import json
import sys
from collections import defaultdict

LIBRARIES = ["Tovelin", "pugixml", "TinyXML-2", "RapidXML", "libxml2"]
PEERS = LIBRARIES[1:]
OPERATIONS = ["read", "write indented", "write one line"]
# The inputs that the reading and heap targets name; the writing target names
# none, so it is judged on every input.
TARGETED_INPUTS = ["freedesktop.org.xml", "iso_639-3.xml", "address book"]


def load(paths):
    """The runs of one or more passes of a benchmark program, as one list."""
    runs = []
    for path in paths:
        with open(path) as f:
            runs += json.load(f)["benchmarks"]
    return runs


def best_runs(runs):
    """name -> (fastest repetition, or None when skipped, skip message)."""
    best = {}
    for run in runs:
        if run.get("run_type") == "aggregate":
            continue
        name = run.get("run_name", run["name"])
        if run.get("error_occurred"):
            best[name] = (None, run.get("error_message", "skipped"))
            continue
        previous = best.get(name, (None, ""))[0]
        if previous is None or run.get("bytes_per_second", 0) > previous.get("bytes_per_second", 0):
            best[name] = (run, "")
    return best


def split_name(name):
    # "read/address book/Tovelin", "memory/iso_639-3.xml/pugixml/iterations:1"
    parts = name.split("/")
    return parts[0], parts[1], parts[2]


def throughput_tables(all_runs):
    runs = best_runs(all_runs)
    speed = defaultdict(dict)  # (operation, input) -> library -> MB/s
    heap = defaultdict(dict)  # input -> library -> bytes per input byte
    notes = set()
    inputs = []
    for name, (run, message) in runs.items():
        kind, input_name, library = split_name(name)
        if input_name not in inputs:
            inputs.append(input_name)
        if run is None:
            notes.add(message)
            continue
        if kind == "memory":
            heap[input_name][library] = run["heap_per_byte"]
        else:
            speed[(kind, input_name)][library] = run["bytes_per_second"] / 1e6
    return inputs, speed, heap, sorted(notes)


def fmt(value, digits=0):
    return "–" if value is None else f"{value:.{digits}f}"


def markdown_throughput(inputs, speed, heap):
    lines = []
    header = "| input | operation | " + " | ".join(LIBRARIES) + " | " + " | ".join(
        f"T/{p}" for p in PEERS) + " |"
    lines.append(header)
    lines.append("|" + "---|" * (2 + len(LIBRARIES) + len(PEERS)))
    for input_name in inputs:
        for operation in OPERATIONS:
            row = speed.get((operation, input_name), {})
            ours = row.get("Tovelin")
            cells = [fmt(row.get(lib)) for lib in LIBRARIES]
            ratios = [fmt(ours / row[p], 2) if ours and row.get(p) else "–" for p in PEERS]
            lines.append(f"| {input_name} | {operation} (MB/s) | " + " | ".join(cells) + " | " +
                         " | ".join(ratios) + " |")
        row = heap.get(input_name, {})
        ours = row.get("Tovelin")
        cells = [fmt(row.get(lib), 2) for lib in LIBRARIES]
        ratios = [fmt(ours / row[p], 2) if ours and row.get(p) else "–" for p in PEERS]
        lines.append(f"| {input_name} | heap per input byte | " + " | ".join(cells) + " | " +
                     " | ".join(ratios) + " |")
    return "\n".join(lines)


def markdown_targets(inputs, speed, heap):
    lines = ["| target | input | needed | measured | holds |", "|---|---|---|---|---|"]

    def add(target, input_name, needed, measured, holds):
        lines.append(f"| {target} | {input_name} | {needed} | {measured} | "
                     f"{'yes' if holds else 'no'} |")

    for input_name in TARGETED_INPUTS:
        row = speed.get(("read", input_name), {})
        if row.get("Tovelin") and row.get("pugixml"):
            r = row["Tovelin"] / row["pugixml"]
            add("reading vs pugixml", input_name, "≥ 0.60", f"{r:.2f}", r >= 0.6)
        if row.get("Tovelin") and row.get("TinyXML-2"):
            r = row["Tovelin"] / row["TinyXML-2"]
            add("reading vs TinyXML-2", input_name, "≥ 1.50", f"{r:.2f}", r >= 1.5)
    for input_name in inputs:
        for operation in ["write indented", "write one line"]:
            row = speed.get((operation, input_name), {})
            if row.get("Tovelin") and row.get("pugixml"):
                r = row["Tovelin"] / row["pugixml"]
                add(f"{operation} vs pugixml", input_name, "≥ 1.50", f"{r:.2f}", r >= 1.5)
    for input_name in TARGETED_INPUTS[:2]:
        row = heap.get(input_name, {})
        if row.get("Tovelin") and row.get("TinyXML-2"):
            r = row["Tovelin"] / row["TinyXML-2"]
            add("heap vs TinyXML-2", input_name, "≤ 1.00", f"{r:.2f}", r <= 1.0)
    return "\n".join(lines)


def growth_table(all_runs):
    runs = best_runs(all_runs)
    cells = defaultdict(dict)  # (operation, shape) -> megabytes -> ns per byte
    order = []
    for name, (run, _) in runs.items():
        parts = name.split("/")
        operation, shape, megabytes = parts[0], parts[1], int(parts[2])
        key = (operation, shape)
        if key not in order:
            order.append(key)
        if run is not None:
            cells[key][megabytes] = 1e9 / run["bytes_per_second"]
    sizes = sorted({mb for row in cells.values() for mb in row})
    lines = ["| shape | operation | " + " | ".join(f"{mb} MB" for mb in sizes) +
             f" | {sizes[-1]} MB / {sizes[0]} MB |",
             "|" + "---|" * (3 + len(sizes))]
    worst = 0.0
    for operation, shape in order:
        row = cells[(operation, shape)]
        ratio = row[sizes[-1]] / row[sizes[0]] if sizes[0] in row and sizes[-1] in row else None
        if ratio:
            worst = max(worst, ratio)
        lines.append(f"| {shape} | {operation} | " +
                     " | ".join(fmt(row.get(mb), 2) for mb in sizes) + f" | {fmt(ratio, 2)} |")
    return "\n".join(lines), worst


def chart(inputs, speed, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(1, 3, figsize=(16, 5.5), sharey=False)
    width = 0.16
    for axis, operation in zip(axes, OPERATIONS):
        for i, library in enumerate(LIBRARIES):
            values = [speed.get((operation, name), {}).get(library, 0) for name in inputs]
            positions = [x + (i - 2) * width for x in range(len(inputs))]
            axis.bar(positions, values, width, label=library)
        axis.set_title(operation)
        axis.set_xticks(range(len(inputs)))
        axis.set_xticklabels(inputs, rotation=25, ha="right")
        axis.set_ylabel("MB/s (more is better)")
        axis.grid(axis="y", alpha=0.3)
    axes[0].legend()
    figure.suptitle("Tovelin and its peers, measured side by side in one run")
    figure.tight_layout()
    figure.savefig(path, dpi=110)


README_HEAD = """# Benchmarks

`scripts/bench` builds the programs here (in `build/bench`), runs them, prints
the tables below and rewrites this file and `docs/images/throughput.png`.

- `throughput_bench` reads each input into a tree and frees it, writes the
  tree back to a `std::string` indented and on one line, and measures the heap
  the built tree holds (glibc's `mallinfo2`), for Tovelin and, in the same run,
  pugixml, TinyXML-2, RapidXML and libxml2 (each through its ordinary API;
  RapidXML's copy of the text into a writable buffer is part of its work, and
  pugixml writes through an `xml_writer` that appends to a string). A peer
  that is not installed is reported as skipped.
- `growth_bench` reads and writes ten shapes of input at 1, 4, 16 and 64 MB;
  the time per input byte must not grow with the size.

Every figure counts the bytes of the input document, writing included. Each
program runs twice, one pass after the other, and each benchmark three times
in each pass; the fastest of the six runs is kept. A burst of load from
elsewhere on the machine slows all three runs of the benchmarks it meets,
but seldom both passes. The machine is shared and noisy, so compare the
ratios (Tovelin/peer, measured in one run) rather than the absolute rates.

Inputs: `/usr/share/mime/packages/freedesktop.org.xml` (shared-mime-info) and
`/usr/share/xml/iso-codes/iso_639-3.xml` (iso-codes), read without their
document type declaration, which Tovelin does not know (it would take it for
an element that is never closed, and stop early) — every library reads the
same text; and three generated documents of 25 MB (`inputs.cpp`): an address
book of small elements with attributes and entity references, a text-heavy
book, and rows of a dozen attributes each.

## What limits Tovelin's figures

- Reading copies every name and value into a `std::string`, as the public
  fields require: a heap block per string longer than 15 bytes, freed again
  when the tree is destroyed. Nodes and attributes come from blocks of
  records, and a node's lists of children and attributes get exactly the room
  a load needs, from the same blocks when they are short, so those strings
  are nearly all the allocations left (0.4 to 0.6 per node on these inputs).
  Copying and freeing them, and destroying the tree, still take about a third
  of the time of a read (parse and free). pugixml and RapidXML parse in place
  and allocate nothing per string, which is why reading stays far below them.
  What the parser itself does per byte is small: text and quoted values are
  scanned 16 bytes at a time for their end and for the bytes that need
  unescaping or decoding at once, and a value without them is copied as it
  stands; the white space between children is kept as a range and stored
  once; records are not zeroed before they are built. An attribute is built
  with its name, where appending the name to an empty string cost a call
  into the string library per attribute: reading the attribute-heavy rows
  and iso_639-3.xml takes 6 to 8 % less time, the other inputs about the
  same. Building the value with the record as well, or rebuilding a short
  name or value in place, measured slower. A stack of open
  elements longer than 65,536 grows into memory advised for huge pages,
  which made reading 64 MB of nesting about 17 % faster.
- Writing is one pass over the tree. The text goes into a small first string
  and then into pieces that each double what was written, joined once at the
  end: nothing is moved while writing, and a large output is copied once.
  The pieces of a tag (`<`, the name, each attribute with its quotes) are
  written with one check for room each, and an attribute value with nothing
  to encode is copied whole, as is the end of an element without children
  (`>`, its value and the end tag). A line break with up to eight tabs is
  one fixed-size copy. A value with characters to encode is encoded without
  a check for room per piece when the room left would hold it even with
  every character written as the longest reference a table allows (ten
  bytes). Values are searched for characters to encode 16 bytes at a time
  (two overlapping halves for shorter ones). Only an indented
  output that reaches depth 1024 is first bounded by a walk over the nodes, so
  that an output that could never fit in memory fails with `std::bad_alloc`
  at once.
- While the tree stays in the caches (the two real files), writing is limited
  by the work per node. On the 25 MB documents it is limited by the kernel
  and by memory. Written in pieces, an output takes two to three times its
  size (the pieces, then the joined result), and glibc maps blocks that large
  afresh and gives them back when they are freed, so each call writes into
  new pages and faults on every one. So once an output passes 64 KB, the
  writer estimates the whole from what it wrote: at each open level, the
  children still to come are taken to be as long as those before them on
  average. What it wrote moves into one string with room reserved for that
  and three sixteenths more, filled 128 KB at a time as the output reaches
  it: the zeros that resizing a `std::string` writes are then still in the
  cache when the output overwrites them, and room never reached is never
  touched, so an estimate that is too high costs little. An estimate that falls
  short goes on into pieces and is taken again at 8 MB and 128 MB; one of
  more than sixteen times what is written (or 64 MB, when that is more) is
  left to the next of those points, and room left far unused is given back
  at the end. The limit was 16 MB while the whole room was filled at once,
  so the 25 MB documents were sized only at 8 MB, after pieces of that much
  and a copy of them; with the room filled as it is reached and the limit
  at 64 MB, writing the address book takes 5 to 7 % less time, the
  text-heavy book 17 to 20 % and freedesktop.org.xml 5 to 9 %. Writing the
  end of a leaf in one step took another 5 % off the address book, and
  encoding a value within the room left 6 to 8 % more (each against the
  build before it). Outputs of a few megabytes were faulting in fresh
  pages on every call in some states of the allocator (an address book of
  1 MB: about 490 faults and 2.4 ns per byte); sized early they take none
  and about 0.9 ns per byte. Sizing large outputs at all cut
  the page faults per call on the address book from about 17,000 to about
  3,000; estimating instead of counting the output with a second walk over
  the tree made writing the 25 MB documents another 35 to 40 % faster
  (measured against the previous build in the same run). Blocks of many
  megabytes that the writer is about to fill (that string, large pieces,
  the joined result) are asked for huge pages on Linux: where the kernel
  gives them on request, as here, first writing 64 MB of fresh memory takes
  about 8 ms instead of 45 ms, and writing the growth shapes at 64 MB became
  up to 2.5 times faster. A tree lies in memory in the order it was loaded,
  which is the order it is written in, so the writer asks for the memory a
  kilobyte past each node and attribute as it goes: by the time the walk
  gets there, it is in the cache. That made writing the 25 MB address book
  about a fifth faster and the attribute-heavy one more than a quarter
  (against the previous build in the same run). What remains is the size of
  the tree the writer reads: every name and value is a `std::string` of its
  own (32 bytes, plus a heap block beyond 15 characters, which lies
  elsewhere) and every node takes 120 bytes, where pugixml's names and
  values point into the text it read. Written from the caches (an address
  book of 1 MB), the address book costs about 0.73 ns per input byte; the
  25 MB one about 0.87.
- Destroying a tree walks it back from its end, last child first. Its
  attributes were destroyed first to last, so the walk went back through
  the records of each element but forward through its attributes, which
  the processor cannot fetch ahead of; destroyed last to first too, and with
  the memory a kilobyte behind each record asked for on the way, freeing
  the attribute-heavy tree takes 16 ms instead of 41, and the address book
  17 instead of 23.
- The growth ratios of the shapes that build the largest trees (deep nesting,
  many attributes) compare a tree that fits in the caches at 1 MB with one of
  several hundred MB to more than a GB at 64 MB, so they measure the memory
  hierarchy as much as the code; they move by a few tenths from run to run,
  and with the allocator's state left by the benchmarks run before. Writes
  at 1 MB mostly reuse pages glibc already holds, while an output of 64 MB
  is larger than any block glibc keeps once freed (32 MB), so every call
  maps and faults in fresh pages (fewer, with huge pages). Measured alone,
  with no benchmark run before it, writing many attributes faulted on fresh
  pages at 1 MB too, and then cost the same per byte at 1 MB as at 64 MB.
  Since outputs are sized from 64 KB on, writing a 1 MB tree of comments or
  instructions takes a quarter to a third less time, and all of it runs in
  the caches (the tree is 10 to 15 MB); at 4 MB the tree no longer fits in
  the 32 MB cache, and the time per byte steps up to about what it stays at
  up to 64 MB, so the growth ratios of those two writes come near 2 in some
  runs (between 1.3 and 2.1 in the runs of one day). Writing instructions
  at 1 MB took between 1.5 and 1.9 ns per byte in the full runs of one day,
  and 2.3 to 4.4 when run alone, faulting in fresh pages; at 64 MB between
  2.8 and 3.3. In that shape the estimate falls short by about an eighth
  (the top element, written last, counts as one more child of the
  document's average length). While the room reserved beyond the estimate
  was an eighth, the output went on into a piece at every size and was
  joined with one copy at the end; with three sixteenths it fits on one
  line (at 1 MB, run alone, about 500 page faults per write fell to none,
  and writing 64 MB took 6 to 9 % less time). Indented, the top element is
  a larger share of the output and still goes into a piece. A quarter
  would be the most: finish gives back room when more than a quarter of it
  is left unused, and an estimate more than about 5 % too high now leaves
  that much (it took 11 % before); the documents here are estimated
  between 8 % short and 4 % too high.
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--throughput", action="append", required=True,
                        help="JSON output of throughput_bench; repeated for several passes")
    parser.add_argument("--growth", action="append", required=True,
                        help="JSON output of growth_bench; repeated for several passes")
    parser.add_argument("--readme")
    parser.add_argument("--chart")
    parser.add_argument("--cores", default="?")
    parser.add_argument("--date", default="?")
    parser.add_argument("--cpu", default="")
    args = parser.parse_args()

    inputs, speed, heap, notes = throughput_tables(load(args.throughput))
    throughput = markdown_throughput(inputs, speed, heap)
    targets = markdown_targets(inputs, speed, heap)
    growth, worst = growth_table(load(args.growth))

    machine = f"{args.cores} cores{', ' + args.cpu if args.cpu else ''}; run of {args.date}"
    body = (f"## Latest results\n\n{machine}.\n\n"
            f"### Throughput (MB/s of input) and heap per input byte\n\n{throughput}\n\n"
            f"T/peer is Tovelin's figure divided by the peer's: above 1 Tovelin is faster "
            f"(for the heap rows, above 1 it uses more).\n\n"
            f"### Targets\n\n{targets}\n\n"
            f"### Growth (ns per input byte)\n\n{growth}\n\n"
            f"Worst ratio between 64 MB and 1 MB: {worst:.2f} (target ≤ 2). "
            f"The deep-nesting tree is written on one line only: indented, its output grows "
            f"with the square of the depth.\n")
    if notes:
        body += "\nSkipped:\n\n" + "\n".join(f"- {n}" for n in notes) + "\n"
    print(body)
    if args.readme:
        with open(args.readme, "w") as f:
            f.write(README_HEAD + "\n" + body)
    if args.chart:
        chart(inputs, speed, args.chart)
    return 0


if __name__ == "__main__":
    sys.exit(main())
