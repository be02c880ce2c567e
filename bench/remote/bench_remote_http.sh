#!/usr/bin/env bash
# The phone remote's "/api/state" under wrk (10 connections, Connection: close) against busybox
# httpd serving a file of the same size, in the same run; then ours again with 20 idle clients
# holding connections open. Prints "<figure> <value> <unit>" lines.
set -euo pipefail
build=$(cd "$(dirname "$0")/.." && pwd)
server=$build/bench-tools/remote_state_server
key=benchkey2345abcd
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

ours=$(free_port)
mkfifo "$work/stdin"
"$server" "$ours" "$key" <"$work/stdin" >"$work/ready" 2>/dev/null &
pids+=($!)
exec 3>"$work/stdin"
for _ in $(seq 50); do grep -q ready "$work/ready" 2>/dev/null && break; sleep 0.1; done
mkdir "$work/www"
curl -s "http://127.0.0.1:$ours/api/state?k=$key" >"$work/www/state.json"
peer=$(free_port)
busybox httpd -f -p "127.0.0.1:$peer" -h "$work/www" &
pids+=($!)
sleep 0.3

measure() {  # measure URL → "requests_per_second p99_ms"
  wrk -t2 -c10 -d5s -H "Connection: close" --latency "$1" | /usr/bin/python3 -c '
import re, sys
text = sys.stdin.read()
rps = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
m = re.search(r"99%\s+([\d.]+)(us|ms|s)", text)
p99 = float(m.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[m.group(2)]
print(rps, p99)'
}
read -r our_rps our_p99 < <(measure "http://127.0.0.1:$ours/api/state?k=$key")
read -r peer_rps peer_p99 < <(measure "http://127.0.0.1:$peer/state.json")
# 20 clients connect and send nothing; each is replaced when the server closes it at its deadline.
/usr/bin/python3 -c '
import socket, sys, time, select
port = int(sys.argv[1]); end = time.time() + 7
socks = []
while time.time() < end:
    socks = [s for s in socks if not select.select([s], [], [], 0)[0]]
    while len(socks) < 20:
        s = socket.create_connection(("127.0.0.1", port)); socks.append(s)
    time.sleep(0.05)' "$ours" &
idle=$!
sleep 0.5
read -r idle_rps idle_p99 < <(measure "http://127.0.0.1:$ours/api/state?k=$key")
wait "$idle" || true
echo "state_bytes $(stat -c %s "$work/www/state.json") B"
echo "state_rps $our_rps req/s"
echo "state_p99 $our_p99 ms"
echo "busybox_rps $peer_rps req/s"
echo "busybox_p99 $peer_p99 ms"
echo "state_with_20_idle_rps $idle_rps req/s"
echo "state_with_20_idle_p99 $idle_p99 ms"
/usr/bin/python3 -c 'import sys; o,p,i=map(float,sys.argv[1:]); print("ratio_ours_to_busybox %.2f x" % (o/p)); print("idle_clients_change %.1f %%" % ((i-o)/o*100))' "$our_rps" "$peer_rps" "$idle_rps"
