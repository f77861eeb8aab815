#!/usr/bin/env python3
"""Write the figures of bench/results/results.json into README.md's "Speed"
section, between its two marker comments, so that the README shows the
latest run and names the commit it measured: tools/readme_speed.py"""
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing left behind in bench/
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "bench"))
from ptybench import KEY_FIGURES, number  # the results table's own rounding
from keycost import KINDS

BEGIN = "<!-- figures of the latest run: tools/benchmark.sh writes them -->"
END = "<!-- end of the figures -->"
FLOORS = ("true (spawn floor)", "read_floor.c (reading floor)", "key_echo.c (latency floor)")


def median(figures, key, editor):
    return figures[key][editor]["median"]


def best_peer(figures, key, unit=""):
    """ "best peer N unit", or None when the run measured zeb alone."""
    peers = [v["median"] for name, v in figures[key].items() if name != "zeb" and name not in FLOORS]
    return f"best peer {number(min(peers))}{unit}" if peers else None


def figure(figures, key, unit, *notes):
    """zeb's median with its unit, and the notes that apply in brackets."""
    notes = [n for n in notes if n]
    text = f"{number(median(figures, key, 'zeb'))}{unit}"
    return f"{text} ({'; '.join(notes)})" if notes else text


def latency(figures):
    """zeb's latency per Down key, with mg's and the floor's of the same run."""
    per = figures["down_latency_ms"]
    notes = []
    if "mg" in per:
        notes.append(f"mg {number(per['mg']['median'])} ms")
    if FLOORS[2] in per:
        notes.append(f"a program that only answers each key {number(per[FLOORS[2]]['median'])} ms")
    return figure(figures, "down_latency_ms", " ms", *notes)


def paragraph(results):
    f = results["figures"]
    machine = results["machine"]
    cpu = re.sub(r"\(R\)|\s+Processor", "", machine["cpu"]).replace("  ", " ")
    kernel = ".".join(machine["kernel"].split(".")[:2])
    floor = f"a C program that only reads the file into line records takes " \
            f"{number(median(f, 'open_quit_ms', FLOORS[1]))} ms"
    text = (
        f"The latest table, run on {results['date'][:10]} on a {machine['cores']}-core {cpu} "
        f"under Linux {kernel} with zeb at commit {results['zeb_commit']}: "
        "[bench/results/results.md](bench/results/results.md). "
        "In that run zeb opened the file and quit in "
        f"{figure(f, 'open_quit_ms', ' ms', best_peer(f, 'open_quit_ms', ' ms'), floor)}, "
        f"sent {figure(f, 'pgdn_bytes', ' bytes', best_peer(f, 'pgdn_bytes'))} per PgDn and "
        f"{figure(f, 'down_scroll_bytes', '', best_peer(f, 'down_scroll_bytes'))} per Down key "
        "at the bottom edge, "
        f"answered a Down key in {latency(f)}, "
        f"searched in {figure(f, 'search_ms', ' ms', best_peer(f, 'search_ms'))} and used "
        f"{figure(f, 'peak_rss_mib', ' MiB', best_peer(f, 'peak_rss_mib'))} at its peak."
    )
    # Wrapped as the rest of the README is.
    lines, line = [], ""
    for word in text.split(" "):
        if line and len(line) + 1 + len(word) > 78:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    lines.append(line)
    return "\n".join(lines)


def key_table(results):
    """The cost per key of each kind: zeb's figure and the best peer's."""
    f = results["figures"]
    rows = []
    for kind, title in KINDS:
        cells = []
        for figure, _ in KEY_FIGURES:
            per = f.get(f"key_{kind}_{figure}", {})
            if "zeb" not in per:
                cells.append("n/a")
                continue
            peers = {n: v["median"] for n, v in per.items() if n != "zeb"}
            cell = number(per["zeb"]["median"])
            if peers:
                best = min(peers, key=peers.get)
                cell += f" ({best} {number(peers[best])})"
            cells.append(cell)
        rows.append(f"| {title} | " + " | ".join(cells) + " |")
    if not any("n/a" not in r for r in rows):
        return ""
    head = "| key | instructions | system calls | bytes |\n|---|---:|---:|---:|\n"
    return ("\nCost per key in that run, zeb and in brackets the lowest peer:\n\n" + head +
            "\n".join(rows) + "\n")


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    with open(os.path.join(root, "bench", "results", "results.json")) as f:
        results = json.load(f)
    readme_path = os.path.join(root, "README.md")
    with open(readme_path) as f:
        readme = f.read()
    start, end = readme.find(BEGIN), readme.find(END)
    if start < 0 or end < start:
        sys.exit(f"tools/readme_speed.py: README.md lacks the marker lines {BEGIN} and {END}")
    start += len(BEGIN)
    readme = readme[:start] + "\n" + paragraph(results) + "\n" + key_table(results) + readme[end:]
    with open(readme_path, "w") as f:
        f.write(readme)
    print(f"README.md: the figures of the run of zeb at {results['zeb_commit']}", file=sys.stderr)


if __name__ == "__main__":
    main()
