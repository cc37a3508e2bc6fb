#!/usr/bin/env bash
# Sources korvex-cli's bash completion and checks what it offers: commands, each command's
# options, folders for folder arguments, nothing for free values. Every option the program's
# --help lists must be offered, so the completion cannot fall behind the program.
#
# Usage: completion_test.sh <korvex-cli> <completion file>
set -uo pipefail

cli=$1
# shellcheck source=/dev/null
source "$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cards/one" "$work/cards/two" "$work/packages"
cd "$work" || exit 1
failures=0

# The words offered for a command line whose last word is being completed ("" for a new word).
offered() {
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _korvex_cli
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect() {
    local line=$1 expected=$2 got
    got=$(offered "$line")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$line' offered '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

expect "korvex-cli " "cards delete install-local inventory update "
expect "korvex-cli inv" "inventory "
expect "korvex-cli --card cards/" "cards/one cards/two "
expect "korvex-cli --card cards/one up" "update "
expect "korvex-cli --data-dir data --server 127.0.0.1:80 c" "cards "
expect "korvex-cli --server " ""
expect "korvex-cli update --us" "--user "
expect "korvex-cli update --user " ""
expect "korvex-cli update --user cards --n" "--no-verify "
expect "korvex-cli install-local pa" "packages "
expect "korvex-cli delete --version " ""
expect "korvex-cli delete --version V1.00 --l" "--language "
expect "korvex-cli --vers" "--version "

# Every option in the option table of a --help is offered after "--".
options_in_help() {
    "$cli" "$@" --help | grep -E '^ +-' | grep -oE '(^|[ ,])--[a-z][a-z-]*' | tr -d ' ,' | sort -u
}
for command in "" cards inventory update install-local delete; do
    line="korvex-cli ${command:+$command }--"
    # shellcheck disable=SC2086
    for option in $(options_in_help $command); do
        grep -qw -- "$option" <<<"$(offered "$line")" || {
            echo "FAIL: '$line' does not offer $option"
            failures=$((failures + 1))
        }
    done
done

[ "$failures" -eq 0 ] && echo "completion offers what korvex-cli accepts"
exit $((failures > 0))
