# Sourced by the scripts that test on a loaded machine. with_busy_cores COMMAND... runs COMMAND
# with two busy processes a core beside it, as a technician's laptop or a shared CI machine has,
# and stops them however COMMAND ends; its status is COMMAND's.
with_busy_cores() {
    local busy=() status=0 core
    for _ in $(seq $((2 * $(nproc)))); do
        yes >/dev/null &
        busy+=($!)
    done
    "$@" || status=$?
    kill "${busy[@]}" 2>/dev/null || true
    wait "${busy[@]}" 2>/dev/null || true
    return "$status"
}
