#!/usr/bin/env bash
# The shared data beside the checkout (../shared) are read by the tests and
# never written: before the tests run, "snapshot" records every file there
# (name, size, modification time, content digest); after them, "compare"
# fails with the files written, added or removed in between. Directories
# count only by the files in them: their times change with a temporary file
# made and removed again, which other runs on the same machine may do while
# this one runs.
#   usage: shared_data_check.sh snapshot|compare SHARED_DIR RECORD
#          shared_data_check.sh selftest
# "selftest" shows on a scratch directory that a file written, one added
# and one removed are each found, and a file made and removed again is not.
set -uo pipefail
mode=$1 shared=${2:-} record=${3:-}
listing() {
    [ -d "$shared" ] || return 0
    (cd "$shared" && find . -type f -printf '%p %s %T@\n' | sort)
    (cd "$shared" && find . -type f -print0 | sort -z | xargs -0 -r md5sum)
}
case $mode in
    snapshot)
        mkdir -p "$(dirname "$record")"
        listing >"$record"
        echo "shared data recorded: $(grep -c '^\./' "$record") files in $shared"
        ;;
    compare)
        [ -f "$record" ] || { echo "no record of the shared data in $record"; exit 1; }
        changes=$(diff <(cat "$record") <(listing) | sed -n 's/^[<>] //p' |
                  awk '{ name = ($1 ~ /^\./) ? $1 : $2; if (!seen[name]++) print "  " name }')
        if [ -n "$changes" ]; then
            echo "the tests changed the shared data in $shared:"
            echo "$changes"
            exit 1
        fi
        echo "shared data unchanged"
        ;;
    selftest)
        scratch=$(mktemp -d)
        trap 'rm -rf "$scratch"' EXIT
        mkdir "$scratch/data" "$scratch/data/sub"
        for f in kept written removed; do echo "$f" >"$scratch/data/sub/$f"; done
        bash "$0" snapshot "$scratch/data" "$scratch/record" >/dev/null
        touch "$scratch/data/sub/passing" && rm "$scratch/data/sub/passing"
        bash "$0" compare "$scratch/data" "$scratch/record" | grep -qx "shared data unchanged" ||
            { echo "a file made and removed again counts as a change"; exit 1; }
        echo more >>"$scratch/data/sub/written"
        rm "$scratch/data/sub/removed"
        echo new >"$scratch/data/added"
        found=$(bash "$0" compare "$scratch/data" "$scratch/record") && { echo "no change found"; exit 1; }
        expected=$(printf '%s\n' "the tests changed the shared data in $scratch/data:" \
                   "  ./added" "  ./sub/removed" "  ./sub/written")
        [ "$found" = "$expected" ] || { echo "found instead:"; echo "$found"; exit 1; }
        echo "the check finds every change"
        ;;
    *) echo "usage: shared_data_check.sh snapshot|compare SHARED_DIR RECORD | selftest" >&2; exit 2 ;;
esac
