# Sourced by the test scripts. phase NAME COMMAND...: runs one phase of a test run between a
# heading "== NAME" and a closing line with its wall-clock and CPU times (CPU time, the sum over
# every process of the phase, changes little when other work shares the machine).
phase() {
    local name=$1
    shift
    echo "== $name"
    local TIMEFORMAT="-- $name: %0R s (CPU: %0U s user, %0S s system)"
    time "$@"
}
