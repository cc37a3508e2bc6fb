#!/usr/bin/env bash
# Writes the compressed manual page of a program from its --help with help2man. The include
# file adds the sections --help does not hold (exit status, files, see also); for a program
# with subcommands, a COMMANDS section is made from each subcommand's own --help, so that the
# page lists every option the program accepts.
#
# Usage: make_man_page.sh <program> <version> <summary> <include file> <output .1.gz> [subcommand...]
set -euo pipefail

program=$1
version=$2
summary=$3
include=$4
output=$5
shift 5
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Turns a subcommand's help (description, "Usage:" line, option table) into roff: the usage
# as a subsection heading, the description as its first paragraph, each option as a tagged
# paragraph. Text is escaped so that no line of it can start a roff request.
subcommand_section() {
    "$program" "$1" --help | awk -v name="$name" '
        function roff(text) {
            gsub(/\\/, "\\e", text)
            sub(/^[.\047]/, "\\\\&&", text)
            return text
        }
        function option(text) { text = roff(text); gsub(/-/, "\\-", text); return text }
        !inOptions && /^Usage: / {
            usage = $0
            sub(/^Usage: [^ ]*/, name, usage)
            print ".SS \"" roff(usage) "\""
            printf "%s", description
            inOptions = 1
            next
        }
        !inOptions { description = description roff($0) "\n"; next }
        /^  [^ ].*  +[^ ]/ {
            left = $0; sub(/^  /, "", left); sub(/  +.*$/, "", left)
            right = $0; sub(/^  [^ ].*[^ ]  +/, "", right)
            print ".TP"; print ".B " option(left); print roff(right)
            next
        }
        /^  [^ ]/ { left = $0; sub(/^  /, "", left); print ".TP"; print ".B " option(left); next }
        /^   +[^ ]/ { text = $0; sub(/^ +/, "", text); print roff(text) }
    '
}

cp "$include" "$work/include.h2m"
if [ $# -gt 0 ]; then
    echo "[COMMANDS]" >>"$work/include.h2m"
    for command in "$@"; do
        subcommand_section "$command" >>"$work/include.h2m"
    done
fi

# The windowed program parses its options after Qt has started; the offscreen platform lets it
# print its help without a display.
QT_QPA_PLATFORM=offscreen help2man --no-info --section=1 --version-string="$version" --name="$summary" \
    --include="$work/include.h2m" --output="$work/$name.1" "$program"
gzip -9n <"$work/$name.1" >"$output"
