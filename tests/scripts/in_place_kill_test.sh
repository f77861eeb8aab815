#!/bin/bash
# kill -9 at random moments while a file with a second hard link is saved,
# so written in place: after every kill the name holds the old text whole or
# the new text whole, or else a complete copy of the old text exists and the
# editor's last message named it. Each write to a file is slowed down (and
# cut to 64 KiB) by the test library, so the kill lands in every step.
#
#   in_place_kill_test.sh ZEB HOLD_LIBRARY [RUNS]   (default 200 runs)
set -u
zeb=$(realpath "$1")
library=$(realpath "$2")
runs=${3:-200}
window_ms=${ZEB_KILL_WINDOW_MS:-250} # the kill comes this long after the save began, at most
command -v tmux >/dev/null || { echo "in_place_kill_test: tmux is needed" >&2; exit 1; }
work=$(mktemp -d -t zeb-kill-test-XXXXXX)
socket=zeb-kill-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/home"

# About 2 MB of text: 28,000 lines of 70 bytes and CR LF.
old=$work/old.txt
awk 'BEGIN { for (i = 0; i < 28000; i++) printf "%-70s\r\n", "line " i }' >"$old"
new=$work/new.txt
{ printf 'x'; cat "$old"; } >"$new"

failures=0 old_whole=0 new_whole=0 copy_named=0
for ((run = 1; run <= runs; run++)); do
    dir=$work/run
    rm -rf "$dir"
    mkdir "$dir"
    cp "$old" "$dir/a.txt"
    ln "$dir/a.txt" "$dir/b.txt"
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$dir" \
        "exec env HOME=$work/home LANG=C.UTF-8 TERM=xterm ZEBLEN=32000 LD_PRELOAD=$library ZEB_SLOW_WRITES=2000 $zeb a.txt"
    tmux -L "$socket" set-option -g remain-on-exit on >/dev/null
    pid=$(tmux -L "$socket" display-message -p '#{pane_pid}' 2>/dev/null)
    started=""
    for ((wait = 0; wait < 100; wait++)); do
        tmux -L "$socket" capture-pane -p 2>/dev/null | grep -q 'FILE=a.txt' && started=yes && break
        sleep 0.05
    done
    if [ -z "$started" ]; then
        echo "in_place_kill_test: run $run: the editor did not start" >&2
        tmux -L "$socket" kill-server 2>/dev/null
        failures=$((failures + 1))
        continue
    fi
    tmux -L "$socket" send-keys x Escape
    sleep 0.1
    tmux -L "$socket" send-keys E Enter
    delay=$((RANDOM % window_ms))
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
    kill -9 "$pid" 2>/dev/null
    sleep 0.05
    screen=$(tmux -L "$socket" capture-pane -p -S -3) # the dead pane's notice scrolls a row off
    tmux -L "$socket" kill-server 2>/dev/null

    if cmp -s "$dir/a.txt" "$old"; then
        old_whole=$((old_whole + 1))
        continue
    fi
    if cmp -s "$dir/a.txt" "$new"; then
        new_whole=$((new_whole + 1))
        continue
    fi
    named=""
    for copy in a.txt.bak ZEB_EDIT.BAK; do
        if cmp -s "$dir/$copy" "$old" && grep -q "its old text is in $copy" <<<"$screen"; then
            named=$copy
        fi
    done
    [ -n "$named" ] && copy_named=$((copy_named + 1))
    if [ -z "$named" ]; then
        echo "in_place_kill_test: run $run: a.txt holds neither text, and no named copy; screen:" >&2
        echo "$screen" >&2
        failures=$((failures + 1))
    fi
done
echo "in_place_kill_test: $runs runs: old text whole $old_whole, new text whole $new_whole," \
    "cut off with its named copy $copy_named; $failures failed"
[ "$failures" -eq 0 ]
