"""The cost of one key of each kind, for every editor: user instructions
(callgrind, counted only while the measured keys are answered), system calls
(strace, those made between sending a measured key and the end of its answer)
and bytes sent to the terminal. Used by ptybench.py; see bench/README.md.

Each kind of key runs in an editor of its own, started afresh: keys that put
the cursor in place first, then the measured keys, each answered in full
before the next is sent, then the quit keys.
"""
import os
import re
import subprocess
import time

ENTER = b"\r"


def cursor_key(application, letter):
    return (b"\x1bO" if application else b"\x1b[") + letter


class keyset:
    """How an editor does each thing the scenarios ask. Every field is the
    bytes a terminal sends; None where the editor has no such step."""

    def __init__(self, open_line, delete_line, quit_modified, insert=b"", leave_insert=b"",
                 right=None):
        self.open_line = open_line  # an empty line at the cursor's row, typing into it
        self.delete_line = delete_line  # the whole current line, in one command
        self.quit_modified = quit_modified  # quit and drop the changes
        self.insert = insert  # from the editor's starting mode to typing text
        self.leave_insert = leave_insert  # and back
        self.right = right


# The editors' own keys for each step, by editor name (ptybench's names).
KEYSETS = {
    # zeb: Enter at column 0 moves the line down; Shift+Del runs "d".
    "zeb": keyset(open_line=ENTER + b"\x1b[A", delete_line=b"\x1b[3;2~",
                  quit_modified=b"\x1b[21;2~"),
    "vim": keyset(open_line=b"O", delete_line=b"dd", quit_modified=b"\x1b:qa!\r", insert=b"i",
                  leave_insert=b"\x1b"),
    "nano": keyset(open_line=ENTER + b"\x1b[A", delete_line=b"\x0b", quit_modified=b"\x18n"),
    "mg": keyset(open_line=b"\x0f", delete_line=b"\x0b\x0b", quit_modified=b"\x18\x03nyes\r"),
    "ne": keyset(open_line=ENTER + b"\x1b[A", delete_line=b"\x19", quit_modified=b"\x11y"),
    "joe": keyset(open_line=ENTER + b"\x1b[A", delete_line=b"\x19", quit_modified=b"\x03y"),
    "kakoune": keyset(open_line=b"O", delete_line=b"xd", quit_modified=b"\x1b:q!\r",
                      insert=b"i", leave_insert=b"\x1b"),
}
KEYSETS["vim+ruler"] = KEYSETS["vim"]

SAME_TEXT = b"the same text"


class step:
    """Keys sent one after another, each answered before the next; counted
    or not."""

    def __init__(self, keys, counted=False, label=None):
        self.keys = keys
        self.counted = counted
        self.label = label  # a counted step whose cost is also kept on its own


def scenario(kind, ks, down, right):
    """The steps of one kind of key for an editor with keyset ks; down and
    right are the editor's cursor keys. A scenario that adds lines first
    deletes 30 from the top: zeb holds at most 32767, as many as the file
    has."""
    room = step([ks.delete_line] * 30)
    if kind == "down_inside":
        # The first Down may clear what the editor showed on opening.
        return [step([down]), step([down] * 15, True)]
    if kind == "down_scroll":
        return [step([down] * 30), step([down] * 50, True)]
    if kind == "pgdn":
        return [step([b"\x1b[6~"] * 30, True)]
    if kind == "typed":
        return [room, step([down] * 5), step([ks.open_line]), step([b"a"] * 30, True)]
    if kind == "enter":
        # Enter with the cursor ten characters into a line of the file; then
        # down to the next line of the file and ten characters into it.
        steps = [room, step([down]), step([ks.insert] if ks.insert else [])]
        for _ in range(8):
            steps.append(step([right] * 10))
            steps.append(step([ENTER], True))
            steps.append(step([down]))
        return steps
    if kind == "enter_repeated":
        # The same text typed and ended with Enter 25 times: the screen fills
        # with rows alike.
        steps = [room, step([down]), step([ks.open_line])]
        for n in range(1, 26):
            steps.append(step([bytes([c]) for c in SAME_TEXT]))
            steps.append(step([ENTER], True, label=n))
        return steps
    if kind == "delete_line":
        return [step([down] * 3), step([ks.delete_line] * 20, True)]
    raise ValueError(kind)


KINDS = [
    ("down_scroll", "Down scrolling (at the bottom edge)"),
    ("down_inside", "Down inside the window"),
    ("pgdn", "PgDn"),
    ("typed", "a typed character (at the end of a line)"),
    ("enter", "Enter in a line"),
    ("enter_repeated", "Enter on the 25th of 25 identical lines"),
    ("delete_line", "delete one line (zeb: `d`)"),
]


class counting:
    """What one instrument gathers over a scenario."""

    def __init__(self):
        self.keys = 0
        self.total = 0
        self.labelled = {}


def dump_total(path):
    """The instructions of a callgrind dump file."""
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    return None


def control(pid, what, env):
    subprocess.run(["callgrind_control", what, str(pid)], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, check=False)


def run_steps(s, steps, quiet, on_counted_step=None):
    """Send the steps, each key answered before the next. Returns the bytes
    and the (start, end) times of every counted key, for counted steps."""
    sizes, windows = [], []
    for st in steps:
        if on_counted_step and st.counted:
            on_counted_step("before", st)
        for key in st.keys:
            start = clock()
            s.send(key)
            data, _ = s.read_reply(quiet)
            if st.counted:
                sizes.append(len(data))
                windows.append((start, clock(), st.label))
        if on_counted_step and st.counted:
            on_counted_step("after", st)
    return sizes, windows


def clock():
    return time.time()  # the clock strace -ttt stamps its lines with


STRACE_LINE = re.compile(r"^\d+\s+(\d+\.\d+)\s+(.*)$")


def count_calls(path, windows):
    """System calls whose entry falls in one of the windows: per window."""
    counts = [0] * len(windows)
    starts = [w[0] for w in windows]
    with open(path, errors="replace") as f:
        for line in f:
            m = STRACE_LINE.match(line)
            if not m:
                continue
            rest = m.group(2)
            if rest.startswith("<...") or rest.startswith("---") or rest.startswith("+++"):
                continue
            t = float(m.group(1))
            # windows are in time order and do not overlap
            lo, hi = 0, len(starts)
            while lo < hi:
                mid = (lo + hi) // 2
                if starts[mid] <= t:
                    lo = mid + 1
                else:
                    hi = mid
            i = lo - 1
            if i >= 0 and t <= windows[i][1]:
                counts[i] += 1
    return counts


def measure(b, e, kind):
    """Bytes per key (one run), system calls per key (one run under strace)
    and instructions per key (one run under callgrind), of one kind of
    key."""
    ks = KEYSETS[e.name]
    results = {}
    # Bytes, in a run of its own: under strace an editor may answer late.
    s = b.spawn(e)
    s.settle(0.5)
    steps = scenario(kind, ks, s.down_key(), ks.right or cursor_key(s.application_keys, b"C"))
    sizes, windows = run_steps(s, steps, b.args.quiet)
    s.finish(ks.quit_modified)
    results["bytes"] = sum(sizes) / len(sizes)
    for (_, _, label), size in zip(windows, sizes):
        if label in (1, 25):
            results["bytes_%d" % label] = size
    # System calls.
    trace = os.path.join(b.work, "strace.out")
    s = b.spawn(e, wrapper=["/usr/bin/strace", "-f", "-ttt", "-o", trace])
    s.settle(0.5)
    steps = scenario(kind, ks, s.down_key(), ks.right or cursor_key(s.application_keys, b"C"))
    _, windows = run_steps(s, steps, b.args.quiet)
    s.finish(ks.quit_modified)
    calls = count_calls(trace, windows)
    os.unlink(trace)
    results["calls"] = sum(calls) / len(calls)
    for (_, _, label), n in zip(windows, calls):
        if label in (1, 25):
            results["calls_%d" % label] = n

    # Instructions: counters zeroed before each counted step and dumped
    # after it, so that only the measured keys' work is counted.
    if b.args.instructions:
        out = os.path.join(b.work, "callgrind.out")
        log = os.path.join(b.work, "callgrind.log")
        wrapper = ["/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                   "--log-file=" + log]
        s = b.spawn(e, wrapper=wrapper)
        s.settle(1.0, limit=120)
        env = dict(os.environ)
        total = [0, 0]  # instructions, keys
        labelled = {}

        def around(when, st):
            if when == "before":
                control(s.pid, "-z", env)
                return
            for f in os.listdir(b.work):
                if f.startswith("callgrind.out."):
                    os.unlink(os.path.join(b.work, f))
            control(s.pid, "-d", env)
            dumps = [f for f in os.listdir(b.work) if f.startswith("callgrind.out.")]
            n = dump_total(os.path.join(b.work, dumps[0])) if dumps else None
            if n is None:
                total[1] = -1e9  # no figure
                return
            total[0] += n
            total[1] += len(st.keys)
            if st.label in (1, 25):
                labelled[st.label] = n

        steps = scenario(kind, ks, s.down_key(), ks.right or cursor_key(s.application_keys, b"C"))
        run_steps(s, steps, 0.1, around)
        s.finish(ks.quit_modified, limit=120)
        for f in os.listdir(b.work):
            if f.startswith("callgrind."):
                os.unlink(os.path.join(b.work, f))
        if total[1] > 0:
            results["instructions"] = total[0] / total[1]
            for label, n in labelled.items():
                results["instructions_%d" % label] = n
    return results
