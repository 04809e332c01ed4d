#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One scenario of the network lab: network namespaces for the server host, NAT routers and
# client hosts, the NAT kinds built from nftables rules, the devserver in the server host and
# headless clients behind the routers. Nothing leaves the namespaces: the only addresses are
# 198.18.0.0/24 (the "internet" between them) and 192.168.x.0/24 (the LANs behind the routers).
#
#   netlab.sh SCENARIO DEVSERVER CLIENT
#
# Scenarios: verdict-1 .. verdict-7 (one client behind a NAT of that NatType; prints the
# verdict), pair-relay (two port-restricted NATs), pair-direct (two full-cone NATs), pair-lan
# (two clients behind one NAT). Exit 0 passed, 1 failed, 77 skipped.
set -u

SCENARIO=${1:?scenario}
DEVSERVER=${2:?devserver}
CLIENT=${3:?client}

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "the network lab needs root"
command -v ip >/dev/null || skip "the network lab needs ip (iproute2)"
command -v nft >/dev/null || skip "the network lab needs nft (nftables)"

P=198.18.0.1   # first server address: command link, echo, change-port (second port 4801)
S=198.18.0.2   # second server address: NAT tests, relay
C=198.18.0.3   # third address: answers the change-address test
PORT=35353     # every client's UDP port

TAG="nvl$$"
WORK=$(mktemp -d /tmp/netlab-$SCENARIO.XXXXXX)
NAMESPACES=()
PIDS=()

cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    for n in "${NAMESPACES[@]}"; do ip netns del "$n" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ns() { echo "$TAG-$1"; }
in_ns() { local n=$1; shift; ip netns exec "$(ns "$n")" "$@"; }

make_ns() {
    ip netns add "$(ns "$1")" || skip "cannot create network namespaces here"
    NAMESPACES+=("$(ns "$1")")
    ip -n "$(ns "$1")" link set lo up
}

# The WAN segment: a bridge in a namespace of its own.
make_wan() {
    make_ns wan
    ip -n "$(ns wan)" link add br0 type bridge
    ip -n "$(ns wan)" link set br0 up
}

# attach_wan NODE ADDRESS/24: the node's interface "wan" on the WAN bridge.
attach_wan() {
    ip link add wan netns "$(ns "$1")" type veth peer name "p-$1" netns "$(ns wan)"
    ip -n "$(ns wan)" link set "p-$1" master br0 up
    ip -n "$(ns "$1")" addr add "$2" dev wan
    ip -n "$(ns "$1")" link set wan up
}

# make_router NAME WANADDR LANPREFIX: a router with a LAN bridge "lan" at LANPREFIX.1.
make_router() {
    make_ns "$1"
    attach_wan "$1" "$2/24"
    ip -n "$(ns "$1")" link add lan type bridge
    ip -n "$(ns "$1")" addr add "$3.1/24" dev lan
    ip -n "$(ns "$1")" link set lan up
    in_ns "$1" sysctl -qw net.ipv4.ip_forward=1
}

# make_client NAME ROUTER ADDRESS: a host on the router's LAN.
make_client() {
    make_ns "$1"
    ip link add eth0 netns "$(ns "$1")" type veth peer name "p-$1" netns "$(ns "$2")"
    ip -n "$(ns "$2")" link set "p-$1" master lan up
    ip -n "$(ns "$1")" addr add "$3/24" dev eth0
    ip -n "$(ns "$1")" link set eth0 up
    ip -n "$(ns "$1")" route add default via "${3%.*}.1"
}

# nat_rules ROUTER WANADDR CLIENTS TYPE: the router's nftables rules for a NatType.
nat_rules() {
    local r=$1 w=$2 clients=$3 type=$4 rules
    rules="table ip nat {
  chain pre { type nat hook prerouting priority -100; }
  chain post { type nat hook postrouting priority 100; }
}
table ip flt {
  set contacted { type ipv4_addr; flags dynamic,timeout; timeout 120s; }
  chain forw { type filter hook forward priority 0; policy accept; }
}
"
    case $type in
    1) # blocked: the server's UDP side is unreachable
        rules+="add rule ip flt forw udp dport 4800 drop
add rule ip nat post oifname \"wan\" masquerade
" ;;
    2) # the second server address is unreachable
        rules+="add rule ip flt forw ip daddr $S drop
add rule ip nat post oifname \"wan\" masquerade
" ;;
    4|6) # full cone: each client's port is mapped and open to anyone
        for cl in $clients; do
            rules+="add rule ip nat pre iifname \"wan\" udp dport $PORT dnat to $cl:$PORT
add rule ip nat post oifname \"wan\" ip saddr $cl udp sport $PORT snat to $w:$PORT
"
        done
        rules+="add rule ip nat post oifname \"wan\" masquerade
"
        if [ "$type" = 6 ]; then
            # restricted: only addresses the client has written to may answer
            rules+="add rule ip flt forw iifname \"lan\" update @contacted { ip daddr }
add rule ip flt forw iifname \"wan\" ct state established,related accept
add rule ip flt forw iifname \"wan\" ip saddr @contacted accept
add rule ip flt forw iifname \"wan\" drop
"
        fi ;;
    5) # symmetric: another public port for every destination
        rules+="add rule ip nat post oifname \"wan\" ip daddr $P meta l4proto udp snat to $w:40001
add rule ip nat post oifname \"wan\" ip daddr $S meta l4proto udp snat to $w:40002
add rule ip nat post oifname \"wan\" meta l4proto udp snat to $w:41000-60000 random
add rule ip nat post oifname \"wan\" masquerade
" ;;
    7) # port-restricted: plain masquerading
        rules+="add rule ip nat post oifname \"wan\" masquerade
" ;;
    esac
    echo "$rules" | in_ns "$r" nft -f - || { echo "FAILED: nft rules for type $type"; exit 1; }
}

start_server() {
    make_ns srv
    attach_wan srv "$P/24"
    ip -n "$(ns srv)" addr add "$S/24" dev wan
    ip -n "$(ns srv)" addr add "$C/24" dev wan
    # Started by ip itself, not through the shell function: $! must be the server's own pid,
    # or the clean-up would stop a subshell and leave the server running.
    ip netns exec "$(ns srv)" "$DEVSERVER" --tcp "$P:35000" --udp1 "$P:4800" --udp2 "$S:4800" \
        --change-port "$P:4801" --change-address "$C:4800" --db :memory: --light-hash \
        --port-file "$WORK/ports" >"$WORK/devserver.log" 2>&1 &
    PIDS+=($!)
    for _ in $(seq 100); do
        [ -s "$WORK/ports" ] && return 0
        sleep 0.1
    done
    echo "FAILED: the devserver did not start"; cat "$WORK/devserver.log"; exit 1
}

# run_client NAME ARGS...: in the background, output in $WORK/NAME.out.
run_client() {
    local name=$1; shift
    ip netns exec "$(ns "$name")" "$CLIENT" --server1 "$P" --server2 "$S" --port "$PORT" "$@" \
        >"$WORK/$name.out" 2>"$WORK/$name.err" &
    PIDS+=($!)
    CLIENT_PIDS+=($!)
}

wait_clients() {
    local rc=0
    for pid in "${CLIENT_PIDS[@]}"; do wait "$pid" || rc=1; done
    return $rc
}

show() {
    for f in "$WORK"/*.out; do echo "--- $(basename "$f" .out)"; cat "$f"; done
}

fail() {
    echo "FAILED: $*"
    show
    for f in "$WORK"/*.err "$WORK/devserver.log"; do
        [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 20 "$f"; }
    done
    exit 1
}

CLIENT_PIDS=()
make_wan
start_server

case $SCENARIO in
verdict-*)
    type=${SCENARIO#verdict-}
    if [ "$type" = 3 ]; then
        make_ns c1
        attach_wan c1 198.18.0.50/24
    else
        make_router natA 198.18.0.11 192.168.1
        make_client c1 natA 192.168.1.2
        nat_rules natA 198.18.0.11 192.168.1.2 "$type"
    fi
    run_client c1 --nat-only --number 7001 --timeout 90
    wait_clients || fail "the client gave no verdict"
    got=$(sed -n 's/^NATTYPE //p' "$WORK/c1.out")
    echo "MATRIX $SCENARIO expected NatType $type, got $got"
    [ "$got" = "$type" ] || fail "NatType $got where $type was built"
    ;;
pair-*)
    case $SCENARIO in
    pair-relay) typeA=7; typeB=7; want=relay ;;
    pair-direct) typeA=4; typeB=4; want=direct ;;
    pair-lan) typeA=7; typeB=; want=lan ;;
    *) echo "unknown scenario $SCENARIO"; exit 2 ;;
    esac
    make_router natA 198.18.0.11 192.168.1
    make_client c1 natA 192.168.1.2
    if [ -n "$typeB" ]; then
        make_router natB 198.18.0.12 192.168.2
        make_client c2 natB 192.168.2.2
        nat_rules natA 198.18.0.11 192.168.1.2 "$typeA"
        nat_rules natB 198.18.0.12 192.168.2.2 "$typeB"
    else
        make_client c2 natA 192.168.1.3
        nat_rules natA 198.18.0.11 "192.168.1.2 192.168.1.3" "$typeA"
    fi
    run_client c1 --id alice --friend bob --timeout 150
    run_client c2 --id bob --friend alice --timeout 150
    wait_clients || fail "a client did not link"
    for pair in "c1 bob" "c2 alice"; do
        set -- $pair
        how=$(sed -n "s/^LINK $2 \([a-z]*\).*/\1/p" "$WORK/$1.out")
        presence=$(sed -n "s/^PRESENCE $2 //p" "$WORK/$1.out")
        nat=$(sed -n 's/^NATTYPE //p' "$WORK/$1.out")
        echo "MATRIX $SCENARIO $1 (NatType $nat) -> $2: linked $how, presence $presence"
        [ "$how" = "$want" ] || fail "$1 linked to $2 by '$how' where $want was expected"
        [ -n "$presence" ] || fail "$1 saw no presence of $2"
    done
    ;;
*)
    echo "unknown scenario $SCENARIO"; exit 2 ;;
esac
show
echo "PASSED: $SCENARIO"
exit 0
