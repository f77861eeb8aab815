#!/bin/bash
# tools/check_includes.sh: every #include "..." in src/ names a header of the
# including file's own layer or of a layer it links, directly or through
# others. The layers and what each links are read from the zeb_layer lines of
# CMakeLists.txt, where the order is stated once; each folder of src/ is one
# layer. Prints each line that breaks the order and exits 1; exits 0 when
# none does.
set -e
cd "$(dirname "$0")/.."

declare -A layer_of_folder # src/ folder -> layer
declare -A links           # layer -> the layers it links directly
while read -r name folder linked; do
    if [ -n "${layer_of_folder[$folder]}" ]; then
        echo "CMakeLists.txt: the folder src/$folder is in two layers"
        exit 1
    fi
    layer_of_folder[$folder]=$name
    links[$name]=$linked
done < <(awk '/^zeb_layer\(/ {
    line = $0; sub(/^zeb_layer\(/, "", line); sub(/\).*$/, "", line)
    n = split(line, word, /[ \t]+/)
    folder = ""; linked = ""; in_links = 0
    for (i = 2; i <= n; ++i) {
        if (word[i] == "FOLDER") { folder = word[++i]; in_links = 0 }
        else if (word[i] == "LINKS") in_links = 1
        else if (word[i] == "EXCEPT") in_links = 0
        else if (in_links && word[i] ~ /^zeb_/) linked = linked " " substr(word[i], 5)
    }
    print word[1], folder, linked }' CMakeLists.txt)

if [ ${#layer_of_folder[@]} -eq 0 ]; then
    echo "CMakeLists.txt: no zeb_layer line found"
    exit 1
fi

# The layers a layer may include: itself and every layer it reaches by links.
declare -A may_use
reach() {
    local layer=$1 seen=" $1 " next
    local queue=(${links[$1]})
    while [ ${#queue[@]} -gt 0 ]; do
        next=${queue[0]}
        queue=("${queue[@]:1}")
        case "$seen" in *" $next "*) continue ;; esac
        seen="$seen$next "
        queue+=(${links[$next]})
    done
    echo "$seen"
}
for layer in "${!links[@]}"; do
    may_use[$layer]=$(reach "$layer")
done

# The layer of a file, by its folder below src/ (main.cpp, the program's
# entry, stands with the control layer in the top folder).
layer_of() {
    local folder
    folder=$(dirname "$1")
    echo "${layer_of_folder[$folder]:-unknown}"
}

cd src
status=0
while IFS= read -r file; do
    from=$(layer_of "$file")
    if [ "$from" = unknown ]; then
        echo "src/$file: its folder is no layer of CMakeLists.txt"
        status=1
        continue
    fi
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
        case "${may_use[$from]}" in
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
