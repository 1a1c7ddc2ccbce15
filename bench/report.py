#!/usr/bin/env python3
"""Turns the JSON output of throughput_bench and growth_bench into the tables
that scripts/bench prints and bench/README.md keeps, and draws the bar chart.

The programs measure every case once per round. A rate in the tables is the
median of its rounds; a ratio is the median of the ratios taken within each
round, so that both figures of a ratio met the same load on the machine.
"""
import argparse
import json
import statistics
import sys
from collections import defaultdict

LIBRARIES = ["Tovelin", "pugixml", "TinyXML-2", "RapidXML", "libxml2"]
PEERS = LIBRARIES[1:]
OPERATIONS = ["read", "write indented", "write one line"]
# The inputs that the reading and heap targets name; the writing target names
# none, so it is judged on every input.
TARGETED_INPUTS = ["freedesktop.org.xml", "iso_639-3.xml", "address book"]


def load(paths):
    """The runs of one or more benchmark programs, as one list."""
    runs = []
    for path in paths:
        with open(path) as f:
            runs += json.load(f)["benchmarks"]
    return runs


def by_round(runs, key_parts):
    """key -> round -> run, and the skip messages. A name is the key's parts,
    then the round, then what the framework appends (an argument, the
    iteration count); key_parts says how many parts the key has."""
    rounds = defaultdict(dict)
    notes = set()
    order = []
    for run in runs:
        if run.get("run_type") == "aggregate":
            continue
        parts = run.get("run_name", run["name"]).split("/")
        key = tuple(parts[:key_parts])
        rest = parts[key_parts:]
        round_number = int(rest[0])
        extra = [p for p in rest[1:] if not p.startswith("iterations:")]
        key = key + tuple(extra)
        if key not in order:
            order.append(key)
        if run.get("error_occurred"):
            notes.add(run.get("error_message", "skipped"))
            continue
        rounds[key][round_number] = run
    return rounds, order, notes


def median_ratio(first, second, value):
    """The median over the rounds both have of value(first) / value(second)."""
    ratios = [value(first[r]) / value(second[r]) for r in first if r in second]
    return statistics.median(ratios) if ratios else None


def mb_per_s(run):
    return run["bytes_per_second"] / 1e6


def throughput_tables(all_runs):
    rounds, order, notes = by_round(all_runs, 3)
    speed = defaultdict(dict)  # (operation, input) -> library -> MB/s
    ratio = defaultdict(dict)  # (operation, input) -> peer -> Tovelin/peer
    heap = defaultdict(dict)  # input -> library -> bytes per input byte
    heap_ratio = defaultdict(dict)
    destroy_share = defaultdict(dict)  # input -> library -> share of a read
    inputs = []
    for kind, input_name, library in order:
        if input_name not in inputs:
            inputs.append(input_name)
        runs = rounds.get((kind, input_name, library), {})
        if not runs:
            continue
        if kind == "memory":
            heap[input_name][library] = statistics.median(r["heap_per_byte"] for r in runs.values())
        elif kind == "destroy":
            reads = rounds.get(("read", input_name, library), {})
            destroy_share[input_name][library] = median_ratio(reads, runs, mb_per_s)
        else:
            speed[(kind, input_name)][library] = statistics.median(
                mb_per_s(r) for r in runs.values())
    for (kind, input_name, library) in order:
        if library == "Tovelin" or kind == "destroy":
            continue
        ours = rounds.get((kind, input_name, "Tovelin"), {})
        theirs = rounds.get((kind, input_name, library), {})
        if kind == "memory":
            heap_ratio[input_name][library] = median_ratio(
                ours, theirs, lambda r: r["heap_per_byte"])
        else:
            ratio[(kind, input_name)][library] = median_ratio(ours, theirs, mb_per_s)
    return inputs, speed, ratio, heap, heap_ratio, destroy_share, sorted(notes)


def fmt(value, digits=0):
    return "–" if value is None else f"{value:.{digits}f}"


def markdown_throughput(inputs, speed, ratio, heap, heap_ratio):
    lines = []
    header = "| input | operation | " + " | ".join(LIBRARIES) + " | " + " | ".join(
        f"T/{p}" for p in PEERS) + " |"
    lines.append(header)
    lines.append("|" + "---|" * (2 + len(LIBRARIES) + len(PEERS)))
    for input_name in inputs:
        for operation in OPERATIONS:
            row = speed.get((operation, input_name), {})
            ratios = ratio.get((operation, input_name), {})
            cells = [fmt(row.get(lib)) for lib in LIBRARIES]
            lines.append(f"| {input_name} | {operation} (MB/s) | " + " | ".join(cells) + " | " +
                         " | ".join(fmt(ratios.get(p), 2) for p in PEERS) + " |")
        row = heap.get(input_name, {})
        ratios = heap_ratio.get(input_name, {})
        cells = [fmt(row.get(lib), 2) for lib in LIBRARIES]
        lines.append(f"| {input_name} | heap per input byte | " + " | ".join(cells) + " | " +
                     " | ".join(fmt(ratios.get(p), 2) for p in PEERS) + " |")
    return "\n".join(lines)


def markdown_destroy(inputs, destroy_share):
    lines = ["| input | " + " | ".join(LIBRARIES) + " |", "|" + "---|" * (1 + len(LIBRARIES))]
    for input_name in inputs:
        row = destroy_share.get(input_name, {})
        lines.append(f"| {input_name} | " + " | ".join(
            "–" if row.get(lib) is None else f"{100 * row[lib]:.0f} %" for lib in LIBRARIES) + " |")
    return "\n".join(lines)


def markdown_targets(inputs, ratio, heap_ratio):
    lines = ["| target | input | needed | measured | holds |", "|---|---|---|---|---|"]

    def add(target, input_name, needed, measured, holds):
        lines.append(f"| {target} | {input_name} | {needed} | {measured} | "
                     f"{'yes' if holds else 'no'} |")

    for input_name in TARGETED_INPUTS:
        row = ratio.get(("read", input_name), {})
        if row.get("pugixml"):
            r = row["pugixml"]
            add("reading vs pugixml", input_name, "≥ 0.60", f"{r:.2f}", r >= 0.6)
        if row.get("TinyXML-2"):
            r = row["TinyXML-2"]
            add("reading vs TinyXML-2", input_name, "≥ 1.50", f"{r:.2f}", r >= 1.5)
    for input_name in inputs:
        for operation in ["write indented", "write one line"]:
            r = ratio.get((operation, input_name), {}).get("pugixml")
            if r:
                add(f"{operation} vs pugixml", input_name, "≥ 1.50", f"{r:.2f}", r >= 1.5)
    for input_name in TARGETED_INPUTS[:2]:
        r = heap_ratio.get(input_name, {}).get("TinyXML-2")
        if r:
            add("heap vs TinyXML-2", input_name, "≤ 1.00", f"{r:.2f}", r <= 1.0)
    return "\n".join(lines)


def growth_table(all_runs):
    rounds, order, _ = by_round(all_runs, 2)
    keys = []  # (operation, shape), in order
    sizes = set()
    for operation, shape, megabytes in order:
        sizes.add(int(megabytes))
        if (operation, shape) not in keys:
            keys.append((operation, shape))
    sizes = sorted(sizes)
    ns_per_byte = lambda run: 1e9 / run["bytes_per_second"]
    lines = ["| shape | operation | " + " | ".join(f"{mb} MB" for mb in sizes) +
             f" | {sizes[-1]} MB / {sizes[0]} MB |",
             "|" + "---|" * (3 + len(sizes))]
    worst = 0.0
    for operation, shape in keys:
        cells = []
        for mb in sizes:
            runs = rounds.get((operation, shape, str(mb)), {})
            cells.append(statistics.median(ns_per_byte(r) for r in runs.values()) if runs else None)
        growth = median_ratio(rounds.get((operation, shape, str(sizes[-1])), {}),
                              rounds.get((operation, shape, str(sizes[0])), {}), ns_per_byte)
        if growth:
            worst = max(worst, growth)
        lines.append(f"| {shape} | {operation} | " + " | ".join(fmt(c, 2) for c in cells) +
                     f" | {fmt(growth, 2)} |")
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

- `throughput_bench` reads each input into a tree and frees it, destroys a
  built tree alone, writes the tree back to a `std::string` indented and on
  one line, and measures the heap the built tree holds (glibc's `mallinfo2`),
  for Tovelin and, in the same run, pugixml, TinyXML-2, RapidXML and libxml2
  (each through its ordinary API; RapidXML's copy of the text into a
  writable buffer is part of its work, and pugixml writes through an
  `xml_writer` that appends to a string). A peer that is not installed is
  reported as skipped.
- `growth_bench` reads and writes thirteen shapes of input (two of them
  HTML) at 1, 4, 16 and 64 MB; the time per input byte must not grow with
  the size.
- `html_bench` reads a large HTML page, and `memory_bench` runs the `tovelin`
  program (built in `build/bench-tool`) on large files; their sections below
  say what they measure.

## Method

- Every figure counts the bytes of the input document, writing included.
- Before a library is measured on an input, it must report that it read the
  whole text: pugixml's parse status is `status_ok`, TinyXML-2's error code
  is `XML_SUCCESS`, libxml2 returns a document, RapidXML throws no
  `parse_error`, and Tovelin records no error and stops within 64 bytes of
  the end. A library that does not is skipped for that input, with a note.
- Each timed loop follows one untimed call of the same operation by the
  same library, so no library is timed on caches and heap left by another.
- The programs run in rounds (five for the throughput, three for the
  growth), each round measuring every case once, all in one run. A rate in
  the tables is the median of its rounds; a ratio (Tovelin/peer, or 64 MB
  against 1 MB) is the median of the ratios taken within each round, so the
  two figures of a ratio always met the same load on this shared, noisy
  machine. Compare the ratios rather than the absolute rates.

Inputs: `/usr/share/mime/packages/freedesktop.org.xml` (shared-mime-info) and
`/usr/share/xml/iso-codes/iso_639-3.xml` (iso-codes), read without their
document type declaration, so that every library reads the same text; and
three generated documents of 25 MB (`inputs.cpp`): an address book of small
elements with attributes and entity references, a text-heavy book, and rows
of a dozen attributes each.

## What limits Tovelin's figures

- Reading: every name and value is copied into a `std::string`, as the
  public fields require, with a heap block per string longer than 15 bytes
  (0.4 to 0.6 blocks per node on these inputs) that is freed again when the
  tree is destroyed. pugixml and RapidXML parse in place and allocate nothing
  per string, which is why reading stays far below them. Nodes, attributes
  and short lists come from per-thread 64 KB blocks, one size class per
  block, with free lists, a few large requests per load; a record carries
  no header (a node takes 120 bytes, an attribute 72): the block's own
  header names its pool and class, so that it always goes back where it
  came from.
- Destroying: each string block goes back to the heap one by one; the
  records go onto their pool's free lists with plain stores. The walk over
  the tree and the records' destructors take about half of it, the string
  frees a quarter, the free lists a fifth.
- Writing: one walk over the tree. `toText` grows its string to the size
  the walk's progress points to. On the address book the walk waits on
  memory for the tree's records: it runs about 29 % fewer instructions
  than pugixml's write (10.3 M against 14.5 M per MB of input), yet a tree
  of a 64 KB address book, whose records stay in the cache, is written up
  to twice as fast per byte as the 25 MB one while other work shares the
  machine. The tree holds about 5.2
  bytes of heap per input byte against pugixml's 4.0, fixed by the public
  `std::string` fields and the record sizes. Scanning values for characters
  to encode is about a tenth of the instructions.
- Reading HTML: the page's HTML reading runs about 13 % more instructions
  than the XML reading of the same page (30.9 M against 27.3 M for one
  read of the 0.7 MB page itself, with as many cache misses), and its time
  differs a little more. The rules of HTML are spread thinly over tags, the
  stack of open elements and the implied ends, and include what browsers
  do for forms, the head, foreign content and script escapes; the records,
  strings and lists, and destroying the tree (about 29 % of the time), cost
  both readings the same. The target is
  taken against the XML reading without XML's white-space rule: the CLI's
  standard reading applies it in a second scan of each value, which costs
  it about 16 % on this page and has no counterpart in the HTML reading
  (it looks once for a CR in the whole text, and the page holds none).
- Noise: on this shared machine the ratios of one run move by 10 % and
  more between runs when other work is running; differences smaller than
  that need several alternating runs to show.
- Growth: the shapes that build the largest trees (deep nesting, many
  attributes) compare a tree that fits in the caches at 1 MB with one of
  several hundred MB at 64 MB, so their ratios measure the memory hierarchy
  as much as the code and move by a few tenths from run to run.
"""


def memory_section(path):
    """The table of memory_bench's runs of the tovelin program."""
    with open(path) as f:
        runs = json.load(f)
    mb = float(1 << 20)
    rows = ["| input | command | input (MB) | peak (MB) | peak / input | target | holds |",
            "|---|---|---|---|---|---|---|"]
    for run in runs:
        peak = run["peak_bytes"]
        size = run["input_bytes"]
        ran = run["ran"] and run["status"] in (0, 1)
        if run["limit_per_input_byte"]:
            target = f"< {run['limit_per_input_byte']:g} × input"
            holds = "yes" if ran and peak < run["limit_per_input_byte"] * size else "no"
        elif run["limit_bytes"]:
            target = f"< {run['limit_bytes'] / mb:.0f} MB"
            holds = "yes" if ran and peak < run["limit_bytes"] else "no"
        else:
            target, holds = "(whole tree, for reference)", ""
        failed = "" if ran else f" (failed: {run['status']})"
        rows.append(f"| {run['input']} | `tovelin {run['command']}`{failed} | {size / mb:.1f} | "
                    f"{peak / mb:.1f} | {peak / size:.2f} | {target} | {holds} |")
    return ("### Peak memory of the tovelin program\n\n"
            "`memory_bench` writes the 25 MB address book and a text nested 100,000 deep "
            "(10 GB of indented output), runs `tovelin` on each with its output to "
            "`/dev/null`, and takes the peak resident memory of each run from the kernel "
            "(`wait4`). `format` loads a file twice and `check` once, keeping one child of the "
            "top element at a time, so the peak is the text read whole and little more; "
            "`find` holds the whole tree.\n\n"
            + "\n".join(rows) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--throughput", action="append", required=True,
                        help="JSON output of throughput_bench")
    parser.add_argument("--growth", action="append", required=True,
                        help="JSON output of growth_bench")
    parser.add_argument("--readme")
    parser.add_argument("--chart")
    parser.add_argument("--cores", default="?")
    parser.add_argument("--date", default="?")
    parser.add_argument("--cpu", default="")
    parser.add_argument("--html", action="append", default=[],
                        help="JSON output of html_bench")
    parser.add_argument("--memory", help="JSON output of memory_bench")
    args = parser.parse_args()

    inputs, speed, ratio, heap, heap_ratio, destroy_share, notes = throughput_tables(
        load(args.throughput))
    throughput = markdown_throughput(inputs, speed, ratio, heap, heap_ratio)
    destroying = markdown_destroy(inputs, destroy_share)
    targets = markdown_targets(inputs, ratio, heap_ratio)
    growth, worst = growth_table(load(args.growth))

    machine = f"{args.cores} cores{', ' + args.cpu if args.cpu else ''}; run of {args.date}"
    body = (f"## Latest results\n\n{machine}.\n\n"
            f"### Throughput (MB/s of input) and heap per input byte\n\n{throughput}\n\n"
            f"T/peer is the median of the rounds' ratios of Tovelin's figure to the peer's: "
            f"above 1 Tovelin is faster (for the heap rows, above 1 it uses more).\n\n"
            f"### Share of a read spent destroying the tree\n\n{destroying}\n\n"
            f"### Targets\n\n{targets}\n\n"
            f"### Growth (ns per input byte)\n\n{growth}\n\n"
            f"Worst ratio between 64 MB and 1 MB: {worst:.2f} (target ≤ 2). "
            f"The deep-nesting tree is written on one line only: indented, its output grows "
            f"with the square of the depth.\n")
    if notes:
        body += "\nSkipped:\n\n" + "\n".join(f"- {n}" for n in notes) + "\n"
    if args.html:
        body += html_section(load(args.html))
    if args.memory:
        body += "\n" + memory_section(args.memory)
    print(body)
    if args.readme:
        with open(args.readme, "w") as f:
            f.write(README_HEAD + "\n" + body)
    if args.chart:
        chart(inputs, speed, args.chart)
    return 0


# --- Reading HTML (html_bench) ---

HTML_READING = "Tovelin HTML"
# The cases html_bench measures, in table order, with what each row is.
HTML_CASES = [
    (HTML_READING, "the 20 MB page, HTML reading"),
    ("libxml2 htmlReadMemory", "the same bytes, libxml2's HTML reader"),
    ("Tovelin XML, the page as XML",
     "the page's tree written as standard XML, read as such without XML's white-space rule"),
    ("Tovelin XML, the page as standard XML",
     "the same text, read as the CLI reads it (line ends and attribute white space normalized)"),
    ("Tovelin XML, address book", "generated address book of the same size, default reading"),
]
# The targets: the HTML reading's ratio to the case must reach the figure
# ("≥") or pass it (">").
HTML_TARGETS = [
    ("Tovelin XML, the page as XML", "HTML reading vs XML reading of the same page", "≥", 1.0),
    ("libxml2 htmlReadMemory", "HTML reading vs libxml2 htmlReadMemory", ">", 1.0),
]


def html_section(all_runs):
    """The HTML section of the report: rates of the cases, the HTML
    reading's ratio to each (median of the rounds' ratios) and the targets."""
    rounds, _, notes = by_round(all_runs, 2)
    ours = rounds.get(("html", HTML_READING), {})
    lines = ["| case | what is read | input MB | read (MB/s) | HTML/case |",
             "|---|---|---|---|---|"]
    ratios = {}
    for case, what in HTML_CASES:
        runs = rounds.get(("html", case), {})
        rate = statistics.median(mb_per_s(r) for r in runs.values()) if runs else None
        size = statistics.median(r["input_bytes"] / 1e6 for r in runs.values()) if runs else None
        ratios[case] = median_ratio(ours, runs, mb_per_s) if runs and case != HTML_READING else None
        lines.append(f"| {case} | {what} | {fmt(size, 1)} | {fmt(rate)} | "
                     f"{fmt(ratios[case], 2)} |")
    targets = ["| target | needed | measured | holds |", "|---|---|---|---|"]
    for case, target, sign, needed in HTML_TARGETS:
        r = ratios.get(case)
        if r is not None:
            holds = r > needed if sign == ">" else r >= needed
            targets.append(f"| {target} | {sign} {needed:.2f} | {r:.2f} | "
                           f"{'yes' if holds else 'no'} |")
    text = ("\n### Reading HTML (MB/s of input)\n\n"
            "`html_bench` reads a real page (`library/stdtypes.html` of python3.11-doc, "
            "its body repeated inside one body up to 20 MB) into a tree and frees it, in "
            "rounds, next to libxml2's `htmlReadMemory` on the same bytes and to Tovelin "
            "reading the same page as XML: the tree of the HTML reading written as standard "
            "XML on one line and read back with `standardXmlOptions()`, once without XML's "
            "white-space rule (the target's row) and once as the CLI reads it. "
            "HTML/case is the median of the rounds' ratios of the HTML reading's rate to "
            "the case's: above 1 the HTML reading is faster.\n\n"
            + "\n".join(lines) + "\n\n" + "\n".join(targets) + "\n")
    if notes:
        text += "\nSkipped:\n\n" + "\n".join(f"- {n}" for n in sorted(notes)) + "\n"
    return text


if __name__ == "__main__":
    sys.exit(main())
