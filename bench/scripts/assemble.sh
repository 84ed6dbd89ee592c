#!/usr/bin/env bash
# Writes the benchmark's playthrough (bench/scripts/playthrough.lumo) from its recipe
# (playthrough.recipe): the recipe's own lines as they stand, and each "include NAME [from
# LINE] [until LINE]" replaced by the runner script tests/scripts/NAME, so that the playthrough
# plays what the tests check and cannot drift from them. From an included script are left out
# its screenshots, contact sheets and dumps (a run without --draw then draws nothing), and the
# "scene N" lines of its opening commands (the recipe reaches that screen by playing, through
# the map); "from LINE" starts at the first line that reads LINE, "until LINE" stops before it.
#
#   bench/scripts/assemble.sh [OUT]   (default: bench/scripts/playthrough.lumo)
#   bench/scripts/assemble.sh --check FILE   exits 1, naming the first difference, when FILE
#                                            is not what the recipe and the scripts make now
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../../tests/scripts
recipe=$here/playthrough.recipe

assemble() {
  local line name rest from until mark
  printf '# Made by bench/scripts/assemble.sh from playthrough.recipe and the runner scripts in\n'
  printf '# tests/scripts: edit those, then run the assembler.\n'
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line =~ ^include\ ([^ ]+)(.*)$ ]]; then
      name=${BASH_REMATCH[1]} rest=${BASH_REMATCH[2]} from= until=
      if [[ $rest == *" until "* ]]; then until=${rest#* until }; rest=${rest%% until *}; fi
      if [[ $rest == " from "* ]]; then from=${rest# from }; rest=; fi
      [ -z "$rest" ] || { echo "assemble: $recipe: cannot read \"$line\"" >&2; exit 1; }
      [ -f "$tests/$name" ] || { echo "assemble: $recipe: no script tests/scripts/$name" >&2; exit 1; }
      for mark in "$from" "$until"; do
        if [ -n "$mark" ] && ! grep -qxF -- "$mark" "$tests/$name"; then
          echo "assemble: $recipe: tests/scripts/$name has no line \"$mark\"" >&2
          exit 1
        fi
      done
      printf '# ---- tests/scripts/%s\n' "$name"
      awk -v from="$from" -v until="$until" '
        from != "" && !started { if ($0 != from) next; started = 1 }
        until != "" && $0 == until { exit }
        /^(screenshot|contact-sheet|dump) / { next }
        opening && /^scene [0-9]+$/ { next }
        /^(wait|wait-for|tap|tap-node|drag|drag-node|down|down-node|expect|back|test-screen|java) / ||
          /^(back|test-screen)$/ { opening = 0 }
        { print }
      ' opening=1 "$tests/$name"
    else
      printf '%s\n' "$line"
    fi
  done <"$recipe"
}

if [ "${1:-}" = --check ]; then
  if ! diff -u "$2" <(assemble) >/dev/null; then
    echo "assemble: $2 is not what playthrough.recipe and tests/scripts make now; run" \
      "bench/scripts/assemble.sh. First difference:" >&2
    diff -u "$2" <(assemble) | sed -n '3,12p' >&2
    exit 1
  fi
  exit 0
fi
out=${1:-$here/playthrough.lumo}
assemble >"$out.tmp" && mv "$out.tmp" "$out"
