#!/usr/bin/env bash
# The shared data beside the checkout (../shared) are read by the tests and
# never written: before the tests run, "snapshot" records every file there
# (name, type, size, modification time, content digest); after them,
# "compare" fails with the files written, added or removed in between.
#   usage: shared_data_check.sh snapshot|compare SHARED_DIR RECORD
set -uo pipefail
mode=$1 shared=$2 record=$3
listing() {
    [ -d "$shared" ] || return 0
    (cd "$shared" && find . -printf '%p %y %s %T@\n' | sort)
    (cd "$shared" && find . -type f -print0 | sort -z | xargs -0 -r md5sum)
}
case $mode in
    snapshot)
        mkdir -p "$(dirname "$record")"
        listing >"$record"
        echo "shared data recorded: $(grep -c ' f ' "$record") files in $shared"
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
    *) echo "usage: shared_data_check.sh snapshot|compare SHARED_DIR RECORD" >&2; exit 2 ;;
esac
