#!/usr/bin/env bash
# Simulated hosts on one machine: N network namespaces, each with its own
# address on one bridge, and a launcher agent that starts a command "on" a
# host by entering its namespace, so that an MPI job runs across hosts the
# way it runs across the nodes of a cluster.
#
#   bash scripts/hosts.sh check
#       exit status 0 when network namespaces can be made here; otherwise
#       one line saying why, status 1
#   bash scripts/hosts.sh up N DIR [--delay MS[+JITTER]] [--slots S] [--owner PID]
#       makes hosts h0 ... h(N-1) and the launching host; DIR (made when
#       missing) receives their records: "hostfile" (S slots a host, 2 by
#       default),
#       "agent" (the launcher agent), "made" (everything made, removed by
#       down). With --delay every host's link runs through a delaying wire
#       (MS milliseconds, +- JITTER, each way) instead of a plain pair.
#       Cleanup is guaranteed: a guard removes everything when PID (by
#       default the caller) ends without calling down.
#   bash scripts/hosts.sh down DIR
#       removes exactly what up made into DIR, ends its processes
#   bash scripts/hosts.sh mpirun DIR [mpirun options and program...]
#       runs the launcher on the launching host with the hostfile, the agent
#       and every transport bound to the hosts' subnet
#   bash scripts/hosts.sh on DIR K COMMAND...
#       runs COMMAND on host hK (the agent's way in)
#   bash scripts/hosts.sh link DIR K up|down
#       brings host hK's link up or cuts it
#   bash scripts/hosts.sh pids DIR K
#       the processes running on host hK, one a line
#
# Nothing is made outside the namespaces: the bridge has a namespace of its
# own, the hosts' links are made inside the namespaces, so the machine's own
# interfaces, routes and addresses never change and no packet of a job leaves
# the namespaces. Names carry the owner's process id and a cluster number
# (qh<id>x<n>-...), and the subnet 10.A.B.0/24 is derived from them, so
# that runs at the same time never share a name (nor, but for ids 65536
# apart, a subnet; the namespaces keep even equal subnets apart).
set -euo pipefail
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

die() { echo "hosts: $*" >&2; exit 1; }

check() {
    local probe="qhcheck$$"
    [ "$(id -u)" = 0 ] || { echo "hosts: network namespaces need root (running as uid $(id -u))"; return 1; }
    command -v ip >/dev/null || { echo "hosts: the ip command (iproute2) is missing"; return 1; }
    if ! ip netns add "$probe" 2>/dev/null; then
        echo "hosts: network namespaces cannot be made here (ip netns add failed)"; return 1
    fi
    if ! ip -n "$probe" link add qhbr type bridge 2>/dev/null; then
        ip netns delete "$probe"
        echo "hosts: no bridge can be made in a network namespace here"; return 1
    fi
    ip netns delete "$probe"
}

# The record of one namespace or process, appended as soon as it exists so
# that down removes it even when up failed half way.
record() { echo "$1 $2" >>"$dir/made"; }

read_state() {
    dir=$(cd "$1" && pwd)
    [ -f "$dir/state" ] || die "$dir holds no simulated hosts"
    # shellcheck source=/dev/null
    . "$dir/state"
}

# One host's link as a plain pair: hK's eth0 and port pK of the bridge.
plain_link() {
    local k=$1
    ip -n "$pfx-br" link add "p$k" type veth peer name eth0 netns "$pfx-$2"
    ip -n "$pfx-br" link set "p$k" master br0 up
}

# Starts a vde daemon (its options, then --daemon --pidfile FILE) and
# records its process id once the daemon has written it.
vde_daemon() {
    local pidfile=$1 tries
    shift
    "$@" --daemon --pidfile "$pidfile" </dev/null >/dev/null 2>&1
    for ((tries = 0; tries < 100; ++tries)); do
        [ -s "$pidfile" ] && break
        sleep 0.05
    done
    [ -s "$pidfile" ] || die "$1 did not start"
    record pid "$(cat "$pidfile")"
}

# One host's link through a delaying wire: a hub on a tap in the host, a hub
# on a tap of the bridge, and between them a wire that holds every frame
# for the delay, both ways.
wire_link() {
    local k=$1 ns=$2
    vde_daemon "$dir/$ns.a.pid" ip netns exec "$pfx-$ns" vde_switch --hub --tap eth0 --sock "$dir/$ns.a"
    vde_daemon "$dir/$ns.b.pid" ip netns exec "$pfx-br" vde_switch --hub --tap "p$k" --sock "$dir/$ns.b"
    vde_daemon "$dir/$ns.w.pid" wirefilter -v "$dir/$ns.a:$dir/$ns.b" -d "$delay"
    ip -n "$pfx-br" link set "p$k" master br0 up
}

# One host: its namespace, its link, its address .(10 + K); the launching
# host "hc" is .1.
make_host() {
    local k=$1 ns=$2 addr=$3
    ip netns add "$pfx-$ns"
    record netns "$pfx-$ns"
    ip -n "$pfx-$ns" link set lo up
    # IPv4 on the subnet only: no link-local addresses, no solicitations.
    ip netns exec "$pfx-$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    if [ -n "$delay" ] && [ "$ns" != hc ]; then wire_link "$k" "$ns"; else plain_link "$k" "$ns"; fi
    ip -n "$pfx-$ns" addr add "$addr/24" dev eth0
    ip -n "$pfx-$ns" link set eth0 up
}

up() {
    local n=$1 owner=$PPID slots=2 k
    dir=$2
    shift 2
    delay=""
    while [ $# -gt 0 ]; do
        case $1 in
            --delay) delay=$2; shift 2 ;;
            --owner) owner=$2; shift 2 ;;
            --slots) slots=$2; shift 2 ;;
            *) die "unknown option $1" ;;
        esac
    done
    [[ "$n" =~ ^[1-9][0-9]*$ ]] && [ "$n" -le 200 ] || die "the number of hosts must be 1 to 200"
    if [ -n "$delay" ]; then command -v wirefilter >/dev/null || die "a delay needs vde2 (wirefilter, vde_switch)"; fi
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ ! -e "$dir/state" ] || die "$dir already holds simulated hosts"
    # The owner's first free cluster number: an owner may have several.
    local id=$owner c=0
    while [ -e "/run/netns/qh${id}x$c-br" ]; do c=$((c + 1)); done
    pfx="qh${id}x$c"
    local net="10.$(( (id + c) / 256 % 256 )).$(( (id + c) % 256 ))"
    printf 'pfx=%s\nnet=%s\nn=%s\ndelay=%s\n' "$pfx" "$net" "$n" "$delay" >"$dir/state"
    : >"$dir/made"
    # The guard first: whatever happens from here on is removed.
    setsid bash "$self" guard "$dir" "$owner" </dev/null >/dev/null 2>&1 &
    record pid $!
    ip netns add "$pfx-br"
    record netns "$pfx-br"
    ip -n "$pfx-br" link add br0 type bridge
    ip -n "$pfx-br" link set br0 up
    make_host c hc "$net.1"
    : >"$dir/hostfile"
    for ((k = 0; k < n; ++k)); do
        make_host "$k" "h$k" "$net.$((10 + k))"
        echo "h$k slots=$slots" >>"$dir/hostfile"
    done
    printf '#!/bin/sh\n# Launcher agent: "agent HOST COMMAND..." runs COMMAND on HOST.\nhost=$1; shift\nexec bash %q on %q "${host#h}" "$*"\n' \
        "$self" "$dir" >"$dir/agent"
    chmod +x "$dir/agent"
    wait_reachable
}

# Every host's link carries frames before up returns.
wait_reachable() {
    local k tries ns
    for ((k = -1; k < n; ++k)); do
        if [ "$k" -lt 0 ]; then ns=hc; else ns=h$k; fi
        for ((tries = 0; tries < 100; ++tries)); do
            ip -o -n "$pfx-$ns" link show eth0 | grep -q 'LOWER_UP' && break
            sleep 0.1
        done
        [ "$tries" -lt 100 ] || die "the link of host $ns does not come up"
    done
}

down() {
    [ -d "$1" ] || return 0
    dir=$(cd "$1" && pwd)
    [ -f "$dir/made" ] || return 0
    local kind name
    # The hosts' processes first (a namespace goes only with its last
    # process), then what was made, newest first.
    for name in $(ip netns list 2>/dev/null | awk '{print $1}'); do
        grep -qx "netns $name" "$dir/made" || continue
        ip netns pids "$name" 2>/dev/null | xargs -r kill -KILL 2>/dev/null || true
    done
    tac "$dir/made" | while read -r kind name; do
        case $kind in
            pid) [ "$name" = "$$" ] || [ "$name" = "${guard_pid:-}" ] || kill -KILL "$name" 2>/dev/null || true ;;
            netns) ip netns delete "$name" 2>/dev/null || true ;;
        esac
    done
    rm -f "$dir/made" "$dir/state" "$dir"/h*.{a,b}.pid "$dir"/h*.w.pid
    rm -rf "$dir"/h*.a "$dir"/h*.b
}

# Waits for the owner to end, then removes what is left.
guard() {
    guard_pid=$$
    while kill -0 "$2" 2>/dev/null; do sleep 1; done
    down "$1"
}

# Runs a command in host NS's namespace under the host's own name (the
# launcher keeps its session files under the host name: two hosts of one
# name would share them).
in_host() {
    local ns=$1
    shift
    exec ip netns exec "$pfx-$ns" unshare --uts sh -c 'hostname "$0" && exec "$@"' "$ns" "$@"
}

# The launcher on the launching host; the job's processes on the hosts.
# The launcher's own connections probe an idle peer after 3 s, every
# second, and give it up after 3 unanswered probes: a host whose link is
# cut is noticed within some 6 s, and the job ends (by default the probes
# begin only after 5 minutes).
run_mpirun() {
    read_state "$1"
    shift
    local root=()
    [ "$(id -u)" = 0 ] && root=(--allow-run-as-root)
    in_host hc mpirun "${root[@]}" --hostfile "$dir/hostfile" \
        --mca plm rsh --mca plm_rsh_agent "$dir/agent" \
        --mca oob_tcp_if_include "$net.0/24" --mca btl_tcp_if_include "$net.0/24" \
        --mca btl self,vader,tcp \
        --mca oob_tcp_keepalive_time 3 --mca oob_tcp_keepalive_intvl 1 --mca oob_tcp_keepalive_probes 3 "$@"
}

on_host() {
    read_state "$1"
    local k=$2
    shift 2
    [ "$k" -ge 0 ] 2>/dev/null && [ "$k" -lt "$n" ] || die "no host h$k"
    in_host "h$k" sh -c "$*"
}

case ${1:-} in
    check) check ;;
    up) [ $# -ge 3 ] || die "usage: hosts.sh up N DIR [--delay MS[+JITTER]] [--slots S] [--owner PID]"; shift; up "$@" ;;
    down) [ $# -eq 2 ] || die "usage: hosts.sh down DIR"; down "$2" ;;
    guard) guard "$2" "$3" ;;
    mpirun) [ $# -ge 2 ] || die "usage: hosts.sh mpirun DIR ..."; shift; run_mpirun "$@" ;;
    on) [ $# -ge 4 ] || die "usage: hosts.sh on DIR K COMMAND..."; shift; on_host "$@" ;;
    link) read_state "$2"; ip -n "$pfx-h$3" link set eth0 "$4" ;;
    pids) read_state "$2"; ip netns pids "$pfx-h$3" ;;
    *) die "usage: hosts.sh check | up N DIR [--delay MS[+JITTER]] [--slots S] | down DIR | mpirun DIR ... | on DIR K COMMAND... | link DIR K up|down | pids DIR K" ;;
esac
