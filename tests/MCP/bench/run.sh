#!/usr/bin/env bash
# Load on loopback: the MCP endpoint beside nginx (one worker, a fixed reply for ping and the same
# tools/list bytes served from a file), both under wrk with 16 connections and `Connection: close`.
# Each figure is the median of three runs taken in turns, so the ratios hold on any machine.
# Prints requests per second, p50 and p99, the ratios, and the endpoint's memory; fails only on
# errors or a plain leak.
#   run.sh MCP_TEST_SERVER BENCH_DIR
set -euo pipefail
server_bin="$1"
bench_dir="$2"
seconds="${MCP_BENCH_SECONDS:-3}"
rounds="${MCP_BENCH_ROUNDS:-3}"
nginx_bin="$(command -v nginx || true)"
[ -n "$nginx_bin" ] || nginx_bin=/usr/sbin/nginx
[ -x "$nginx_bin" ] || { echo "nginx is not installed (scripts/install-deps.sh installs nginx-light)"; exit 1; }
export MCP_TOKEN="bench-$RANDOM$RANDOM"

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# With cores to spare, each server gets one core and wrk others, so that neither starves the
# other; on a small machine they share. A new connection for every request costs the client about
# as much as the server: with two cores wrk itself is the limit near 35,000 requests a second here,
# and both servers then measure the client. Given four, it is the servers that are measured.
server_cpus=""
client_cpus=""
client_threads=2
if [ "$(nproc)" -ge 6 ]; then
  server_cpus="taskset -c 1"
  client_cpus="taskset -c 2-5"
  client_threads=4
elif [ "$(nproc)" -ge 4 ]; then
  server_cpus="taskset -c 1"
  client_cpus="taskset -c 2,3"
fi

$server_cpus "$server_bin" --port 0 --token "$MCP_TOKEN" >"$work/server.out" &
pid=$!
pids+=("$pid")
port=""
for _ in $(seq 200); do
  port="$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "mcp-test-server did not start"; exit 1; }

# The endpoint's own answers are what nginx serves, byte for byte.
answer() {
  local body="{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"$1\"}"
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n%s' \
    "$MCP_TOKEN" "${#body}" "$body" >&3
  sed '1,/^\r$/d' <&3
  exec 3<&-
}
answer ping >"$work/ping.json"
answer tools/list >"$work/tools.json"
[ -s "$work/ping.json" ] && [ -s "$work/tools.json" ] || { echo "the endpoint gave no answers"; exit 1; }

# nginx on a free port of 127.0.0.1, one worker, no log, everything in the temporary folder.
start_nginx() {
  local try
  for try in $(seq 20); do
    nginx_port=$((20000 + RANDOM % 30000))
    cat >"$work/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /ping { default_type application/json; return 200 '$(cat "$work/ping.json")'; }
    location = /tools.json { root $work; default_type application/json; }
  }
}
EOF
    $server_cpus "$nginx_bin" -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log" &
    nginx_pid=$!
    for _ in $(seq 100); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null; then
        pids+=("$nginx_pid")
        return 0
      fi
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  done
  echo "nginx did not start:"
  cat "$work/nginx-error.log"
  exit 1
}
start_nginx

cat >"$work/get.lua" <<'EOF'
wrk.headers["Connection"] = "close"
EOF

kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }
status=0
# wrk once; prints "rps p50 p99" and notes errors.
measure() {
  local report errors non2xx
  report="$($client_cpus wrk -t"$client_threads" -c16 -d"${seconds}s" --latency "$@")"
  errors="$(awk '/Socket errors:/ { print $0 }' <<<"$report")"
  non2xx="$(awk '/Non-2xx/ { print $NF }' <<<"$report")"
  if [ -n "$errors" ] || [ -n "$non2xx" ]; then
    echo "  errors on $*: ${errors:-none} ${non2xx:+non-2xx: $non2xx}" >&2
    status=1
  fi
  printf '%s %s %s\n' "$(awk '/^Requests\/sec:/ { print $2 }' <<<"$report")" \
    "$(awk '$1 == "50%" { print $2 }' <<<"$report")" "$(awk '$1 == "99%" { print $2 }' <<<"$report")"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours_url="http://127.0.0.1:$port/mcp"
echo "MCP endpoint on 127.0.0.1:$port, nginx on 127.0.0.1:$nginx_port; wrk ${client_threads} threads, 16 connections, ${seconds}s x $rounds rounds"
echo "endpoint RSS at start: $(kib VmRSS) KiB"
rss_after_first=""
printf '%-11s %12s %9s %9s   %12s %9s %9s   %6s\n' "" "ours req/s" "p50" "p99" "nginx req/s" "p50" "p99" "ratio"
compare() {
  local label="$1" method="$2" nginx_path="$3"
  local ours=() theirs=() i
  for i in $(seq "$rounds"); do
    ours+=("$(MCP_METHOD="$method" measure -s "$bench_dir/request.lua" "$ours_url")")
    theirs+=("$(measure -s "$work/get.lua" "http://127.0.0.1:$nginx_port$nginx_path")")
    [ -n "$rss_after_first" ] || rss_after_first="$(kib VmRSS)"
  done
  local our_rps their_rps our_line their_line
  our_rps="$(printf '%s\n' "${ours[@]}" | cut -d' ' -f1 | median)"
  their_rps="$(printf '%s\n' "${theirs[@]}" | cut -d' ' -f1 | median)"
  our_line="$(printf '%s\n' "${ours[@]}" | awk -v r="$our_rps" '$1 == r { print; exit }')"
  their_line="$(printf '%s\n' "${theirs[@]}" | awk -v r="$their_rps" '$1 == r { print; exit }')"
  read -r _ our_p50 our_p99 <<<"$our_line"
  read -r _ their_p50 their_p99 <<<"$their_line"
  printf '%-11s %12s %9s %9s   %12s %9s %9s   %6s\n' "$label" "$our_rps" "$our_p50" "$our_p99" \
    "$their_rps" "$their_p50" "$their_p99" "$(awk -v a="$our_rps" -v b="$their_rps" 'BEGIN { printf "%.2f", a / b }')"
}
compare "ping" ping /ping
compare "tools/list" tools/list /tools.json
echo "goals: ping ratio at least 1.00, tools/list ratio at least 0.80"
echo "endpoint RSS after the runs: $(kib VmRSS) KiB, peak $(kib VmHWM) KiB"
growth=$(($(kib VmRSS) - rss_after_first))
echo "RSS growth from the first run to the last: ${growth} KiB"
if [ "$growth" -gt 32768 ]; then
  echo "memory is not flat"
  status=1
fi
exit $status
