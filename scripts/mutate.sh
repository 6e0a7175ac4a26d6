#!/usr/bin/env bash
# Mutation testing, by hand (not in CI): applies each realistic one-line fault kept in
# tests/mutants/ to a scratch copy of the tree, builds the non-GUI tests, runs them,
# and prints KILLED when the suite caught the fault, SURVIVED when it did not.
#
#   bash scripts/mutate.sh                 every mutant
#   bash scripts/mutate.sh 03 header       the mutants whose file names hold 03 or header
#
# The scratch copy (the working tree as it is, uncommitted changes included) and its
# build live in $CORVALLE_MUTATE_DIR (default /tmp/corvalle-mutate) and are reused, so
# later runs build only what changed. Exit status: 0 when every mutant was killed.
# See docs/mutation-testing.md.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${CORVALLE_MUTATE_DIR:-${TMPDIR:-/tmp}/corvalle-mutate}
jobs=${CORVALLE_MUTATE_JOBS:-2}
src=$work/src
build=$work/build
logs=$work/logs
targets=(corvalle_core_tests corvalle_cli_tests corvalle-cli)

say() { printf '%s\n' "$*"; }
die() { say "mutate.sh: $*" >&2; exit 2; }

# The working tree's files (tracked, and new ones not ignored) copied where they differ,
# so unchanged files keep their times and the scratch build stays incremental.
sync_tree() {
    mkdir -p "$src"
    [[ -d $src/.git ]] || git -C "$src" init -q  # git apply then works relative to $src
    local file
    while IFS= read -r -d '' file; do
        [[ -f $root/$file ]] || continue  # deleted, not yet committed
        if ! cmp -s "$root/$file" "$src/$file"; then
            mkdir -p "$(dirname "$src/$file")"
            cp --preserve=mode "$root/$file" "$src/$file"
        fi
    done < <(git -C "$root" ls-files -z --cached --others --exclude-standard)
}

build_tests() { cmake --build "$build" -j"$jobs" --target "${targets[@]}"; }

# Runs the suite, stopping at the first failure; its status is the suite's.
run_tests() { ctest --test-dir "$build" -j"$jobs" --stop-on-failure --output-on-failure; }

first_failure() { grep -m1 -E '\*\*\*(Failed|Timeout|Exception)|\(Failed\)|\(Timeout\)' "$1" | sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: //; s/ \.+.*//' || true; }

command -v cmake >/dev/null || die "cmake is missing (bash scripts/install-deps.sh)"
mapfile -t all < <(find "$root/tests/mutants" -name '*.patch' | sort)
(( ${#all[@]} )) || die "no mutants in tests/mutants"
mutants=()
if (( $# )); then
    for patch in "${all[@]}"; do
        for pattern in "$@"; do
            if [[ $(basename "$patch") == *"$pattern"* ]]; then mutants+=("$patch"); break; fi
        done
    done
    (( ${#mutants[@]} )) || die "no mutant matches: $*"
else
    mutants=("${all[@]}")
fi

mkdir -p "$logs"
say "scratch copy: $src"
sync_tree
if [[ ! -f $build/CMakeCache.txt ]]; then
    # Warnings do not stop a mutant's build: a fault is judged by the tests alone.
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCORVALLE_GUI=OFF -DCORVALLE_BENCH=OFF \
        -DCORVALLE_WERROR=OFF >"$logs/configure.log" 2>&1 || die "configure failed: $logs/configure.log"
fi
say "building and running the unchanged suite first"
build_tests >"$logs/baseline.log" 2>&1 || die "the unchanged tree does not build: $logs/baseline.log"
run_tests >>"$logs/baseline.log" 2>&1 || die "the unchanged suite fails, so nothing can be judged: $logs/baseline.log"

applied=""
revert() { if [[ -n $applied ]]; then git -C "$src" apply -R "$applied" || say "mutate.sh: could not revert $applied" >&2; applied=""; fi; }
trap revert EXIT
trap 'revert; exit 130' INT TERM

killed=0 survived=0 broken=0
for patch in "${mutants[@]}"; do
    name=$(basename "$patch" .patch)
    what=$(head -n1 "$patch" | sed -E 's/^#+ ?//')
    log=$logs/$name.log
    if ! git -C "$src" apply --check "$patch" >"$log" 2>&1; then
        printf '%-9s %s: %s (the patch no longer applies: refresh it)\n' STALE "$name" "$what"
        broken=$((broken + 1))
        continue
    fi
    git -C "$src" apply "$patch"
    applied=$patch
    if ! build_tests >>"$log" 2>&1; then
        printf '%-9s %s: %s (see %s)\n' NO-BUILD "$name" "$what" "$log"
        broken=$((broken + 1))
    elif run_tests >>"$log" 2>&1; then
        printf '%-9s %s: %s\n' SURVIVED "$name" "$what"
        survived=$((survived + 1))
    else
        printf '%-9s %s: %s  [%s]\n' KILLED "$name" "$what" "$(first_failure "$log")"
        killed=$((killed + 1))
    fi
    revert
done

say ""
say "$killed killed, $survived survived, $broken not judged, of ${#mutants[@]} mutants (logs in $logs)"
(( survived == 0 && broken == 0 ))
