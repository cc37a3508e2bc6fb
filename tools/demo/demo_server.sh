# Sourced by ./run and tools/screenshot.sh: starts the reference update server on a free
# loopback port with a demo folder made by prepare_demo.sh.
#
# start_demo_server SERVER_PROGRAM DEMO_DIR LOG_FILE [SERVER_OPTION...]
#   Sets server_pid and server_address ("127.0.0.1:PORT"); returns 1, with the log on stderr,
#   when the server does not listen within ten seconds.
start_demo_server() {
    local program=$1 demo=$2 log=$3
    shift 3
    : >"$log" # exists before the first look at it, whoever runs first
    "$program" --packages "$demo/catalog" --accounts "$demo/accounts.txt" \
        --bind 127.0.0.1 --port 0 "$@" >"$log" 2>&1 &
    server_pid=$!
    server_address=
    for _ in $(seq 100); do
        server_address=$(sed -n 's/^listening on \([0-9.]*:[0-9]*\).*/\1/p' "$log" | head -n 1)
        [ -n "$server_address" ] && return 0
        sleep 0.1
    done
    echo "The demo update server did not start:" >&2
    cat "$log" >&2
    return 1
}
