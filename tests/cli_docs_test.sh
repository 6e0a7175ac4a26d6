#!/usr/bin/env bash
# The command line's docs cannot drift from its code: every command, subcommand and
# option that cli/ parses (read from the source, not from a list kept here) is named by
# 'corvalle-cli --help' or the command's own help, by the man page, and offered by the
# bash completion for its command.
# Usage: cli_docs_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
cli="$build/cli/corvalle-cli"
completion="$src/packaging/corvalle-cli.bash-completion"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "cli docs: $*"; failures=$((failures + 1)); }

man=$(zcat "$build/doc/corvalle-cli/corvalle-cli.1.gz" | sed 's/\\-/-/g')
top=$("$cli" --help)
completes() {  # completes WORDS... : what bash offers for the last word
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$0"
    COMP_WORDS=("${@}"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMP_LINE="${*}"; COMP_POINT=${#COMP_LINE}
    _corvalle_cli; echo " ${COMPREPLY[*]} "' "$completion" "$@"
}

# Commands, as main.cpp dispatches them.
commands=$(grep -oP 'command == "\K[a-z]+' "$src/cli/main.cpp")
[ -n "$commands" ] || fail "no command found in cli/main.cpp"
for command in $commands; do
  grep -qE "^  $command( |$)" <<<"$top" || fail "'--help' does not list $command"
  grep -qE "^\.SS $command$" <<<"$man" || fail "the man page has no section for $command"
  [[ $(completes corvalle-cli "${command:0:3}") == *" $command "* ]] || fail "completion does not offer $command"
  "$cli" -C "$scratch" "$command" --help >/dev/null || fail "'$command --help' fails"
done

# Subcommands: the words a command's file compares its first argument with.
for file in "$src"/cli/cmd_*.cpp; do
  command=$(basename "$file" .cpp | sed 's/^cmd_//; s/_.*//')
  for sub in $(grep -oP '(a\[0\]|args\.front\(\)) == "\K[a-z]+' "$file" | sort -u); do
    grep -qE "^  $command $sub( |$)|^  $command \[$sub\]" <<<"$top" || fail "'--help' does not list $command $sub"
    grep -qE "corvalle-cli $command \\[?$sub" <<<"$man" || fail "the man page does not name $command $sub"
    [[ $(completes corvalle-cli "$command" "${sub:0:2}") == *" $sub "* ]] || fail "completion does not offer $command $sub"
  done
done

# Options: every OptionDef, for the command whose ParseOrFail comes last before it (else
# the file's: cmd_blogs_set.cpp is 'blogs set').
for file in "$src"/cli/cmd_*.cpp; do
  fallback=$(basename "$file" .cpp | sed 's/^cmd_//; s/_/ /g')
  # Lines of WORDS<TAB>DEF: {"name"}, {"name", 'x'} or {"name", 0, true}, the shapes of an OptionDef.
  perl -ne 'BEGIN { $w = shift } $w = $1 if /ParseOrFail\(cx, "([a-z ]+)"/;
    while (/(\{"[a-z][a-z-]*"(?:, (?:0|\x27[a-z]\x27)(?:, (?:true|false))?)?\})/g) { ($d = $1) =~ s/ //g; print "$w\t$d\n" }' \
    "$fallback" "$file" > "$scratch/defs"
  while IFS=$'\t' read -r words def; do
    name=$(grep -oP '^\{"\K[a-z-]+' <<<"$def")
    short=$(grep -oP "^\{\"[a-z-]+\",'\K[a-z]" <<<"$def" || true)
    help=$("$cli" -C "$scratch" $words --help)
    grep -q -- "--$name" <<<"$help" || fail "'$words --help' does not name --$name"
    grep -q -- "--$name" <<<"$man" || fail "the man page does not name --$name"
    [[ $(completes corvalle-cli $words "--${name:0:3}") == *" --$name "* ]] ||
      fail "completion does not offer --$name after '$words'"
    if [ -n "$short" ]; then
      grep -q -- "-$short" <<<"$help" || fail "'$words --help' does not name -$short"
      [[ $(completes corvalle-cli $words "-") == *" -$short "* ]] || fail "completion does not offer -$short after '$words'"
    fi
  done < "$scratch/defs"
done

[ "$failures" -eq 0 ] || exit 1
echo "cli docs ok"
