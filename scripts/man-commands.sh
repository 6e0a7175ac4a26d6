#!/usr/bin/env bash
# Writes the COMMANDS section of corvalle-cli(1) for help2man: each command's own
# --help, verbatim, so the man page says exactly what the program says.
# Usage: man-commands.sh CORVALLE_CLI OUTPUT
set -euo pipefail
cli=$1
out=$2
# -C names a scratch folder: help needs none, but the folder is chosen first, and a
# build must not make the builder's per-user folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
{
  echo "[COMMANDS]"
  echo "Each command's own help, as \\fBcorvalle\\-cli\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR prints it."
  for command in send ping log blogs servers feed config accounts toolinfo collect; do
    echo ".SS $command"
    echo ".nf"
    # roff: a backslash is \e, a line must not start with . or ', and - is \- (a minus).
    "$cli" -C "$scratch" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" -e 's/-/\\-/g'
    echo ".fi"
  done
} > "$out.part"
mv "$out.part" "$out"
