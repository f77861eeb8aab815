#!/bin/bash
# tools/check_includes.sh: every #include "..." in src/ names a header of the
# including file's own layer or of a layer below it, in the order that
# CMakeLists.txt builds (a layer may use only what it links). Prints each
# line that breaks the order and exits 1; exits 0 when none does.
set -e
cd "$(dirname "$0")/../src"

# The layer of a file, by its path below src/.
layer_of() {
    case "$1" in
    platform/*) echo platform ;;
    machine/host_pc.*) echo host_pc ;;
    machine/*) echo machine ;;
    settings/*) echo settings ;;
    screen/no_memory.*) echo no_memory ;;
    buffer/*) echo buffer ;;
    screen/*) echo screen ;;
    files/*) echo files ;;
    commands/*) echo commands ;;
    macros/*) echo macros ;;
    */*) echo unknown ;;
    *) echo control ;;
    esac
}

# The layers a layer may include: itself and those it links, directly or not.
declare -A may_use=(
    [platform]="platform"
    [machine]="machine platform"
    [host_pc]="host_pc machine platform"
    [settings]="settings"
    [no_memory]="no_memory settings platform"
    [buffer]="buffer no_memory settings platform"
    [screen]="screen buffer no_memory settings platform"
    [files]="files screen buffer no_memory settings platform"
    [commands]="commands files screen buffer no_memory settings platform"
    [macros]="macros commands files screen buffer no_memory settings platform"
    [control]="control macros commands files screen buffer no_memory settings platform host_pc machine"
)

status=0
while IFS= read -r file; do
    from=$(layer_of "$file")
    while IFS=: read -r number header; do
        # As the compiler looks: beside the file first, then below src/.
        here=$(dirname "$file")/$header
        if [ -f "$here" ]; then
            target=$(realpath -m --relative-to=. "$here")
        elif [ -f "$header" ]; then
            target=$header
        else
            echo "src/$file:$number: \"$header\" is not a header in src/"
            status=1
            continue
        fi
        to=$(layer_of "$target")
        case " ${may_use[$from]} " in
        *" $to "*) ;;
        *)
            echo "src/$file:$number: the $from layer includes \"$header\" of the $to layer"
            status=1
            ;;
        esac
    done < <(awk '/^[ \t]*#[ \t]*include[ \t]*"/ {
        split($0, part, "\""); print FNR ":" part[2] }' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
exit $status
