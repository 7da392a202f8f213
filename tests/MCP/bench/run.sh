#!/usr/bin/env bash
# Load on loopback against the MCP endpoint: wrk with 16 connections against ping and tools/list
# (every request on a fresh connection, as the server closes each one). Prints requests per second,
# p50 and p99 latency and the server's memory; fails only on errors or a plain leak.
#   run.sh MCP_TEST_SERVER BENCH_DIR
set -euo pipefail
server_bin="$1"
bench_dir="$2"
seconds="${MCP_BENCH_SECONDS:-3}"
export MCP_TOKEN="bench-$RANDOM$RANDOM"

out="$(mktemp)"
"$server_bin" --port 0 --token "$MCP_TOKEN" >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -f "$out"' EXIT
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "mcp-test-server did not start"; exit 1; }

kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }
status=0
rss_after_first=""
run() {
  local label="$1" method="$2"
  local report
  report="$(MCP_METHOD="$method" wrk -t2 -c16 -d"${seconds}s" --latency -s "$bench_dir/request.lua" \
    "http://127.0.0.1:$port/mcp")"
  local rps p50 p99 errors non2xx
  rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$report")"
  p50="$(awk '$1 == "50%" { print $2 }' <<<"$report")"
  p99="$(awk '$1 == "99%" { print $2 }' <<<"$report")"
  errors="$(awk '/Socket errors:/ { print $0 }' <<<"$report")"
  non2xx="$(awk '/Non-2xx/ { print $NF }' <<<"$report")"
  printf '%-12s %10s req/s   p50 %8s   p99 %8s   server RSS %6s KiB   peak %6s KiB\n' \
    "$label" "$rps" "$p50" "$p99" "$(kib VmRSS)" "$(kib VmHWM)"
  if [ -n "$errors" ] || [ -n "$non2xx" ]; then
    echo "  errors: ${errors:-none} ${non2xx:+non-2xx: $non2xx}"
    status=1
  fi
  [ -n "$rss_after_first" ] || rss_after_first="$(kib VmRSS)"
}

echo "MCP endpoint on 127.0.0.1:$port, 16 connections, ${seconds}s per run"
echo "server RSS at start: $(kib VmRSS) KiB"
run "ping" ping
run "tools/list" tools/list
run "ping again" ping
growth=$(( $(kib VmRSS) - rss_after_first ))
echo "RSS growth from the first run to the last: ${growth} KiB"
if [ "$growth" -gt 32768 ]; then
  echo "memory is not flat"
  status=1
fi
exit $status
