# What the shell tests share; sourced by them.
#
#   require_tools "PACKAGES" TOOL...  exit 77 (skipped) when a tool is missing
#   make_work NAME                    a fresh directory in $work, removed at exit
#   fail MESSAGE                      report a failure; the test goes on and
#                                     ends with `exit $status` (1 after a failure)
#   check NAME STATUS OUT ERR -- COMMAND...
#                                     the command's status, standard output
#                                     and standard error (got.out, got.err)
#                                     against STATUS and the files OUT, ERR
#   bounds_case NAME STATUS MESSAGE COMMAND...
#                                     a run at a boundary: its status, its one
#                                     line on standard error, no temporary file
#                                     left in the current directory
#   signal_case NAME SIGNAL READY COMMAND...
#                                     the command ended by SIGNAL once READY
#                                     holds: it ends by that signal, and
#                                     leaves no temporary file

status=0

require_tools() {
  local packages=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed (Debian packages $packages): skipped"
      exit 77
    fi
  done
}

make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/kasm51-$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

fail() {
  echo "FAIL: $*" >&2
  status=1
}

check() {
  local name=$1 want=$2 out=$3 err=$4
  shift 5
  "$@" >got.out 2>got.err
  local rc=$?
  [ "$rc" = "$want" ] || fail "$name: status $rc, not $want"
  cmp -s got.out "$out" || { fail "$name: standard output differs"; diff "$out" got.out >&2; }
  cmp -s got.err "$err" || { fail "$name: standard error differs"; diff "$err" got.err >&2; }
}

# bounds_case NAME STATUS MESSAGE COMMAND...: the command runs with its
# standard output as BOUND_OUT (default /dev/null), a file-size limit of
# BOUND_FILE_BLOCKS (ulimit -f) and prlimit's option BOUND_PRLIMIT, when
# set.
bounds_case() {
  local name=$1 want=$2 message=$3
  shift 3
  (
    [ -z "${BOUND_FILE_BLOCKS:-}" ] || ulimit -f "$BOUND_FILE_BLOCKS"
    exec ${BOUND_PRLIMIT:+prlimit "$BOUND_PRLIMIT"} "$@" </dev/null >"${BOUND_OUT:-/dev/null}" 2>bound.diag
  )
  local rc=$?
  [ "$rc" = "$want" ] || fail "$name: status $rc, not $want"
  [ "$(cat bound.diag)" = "$message" ] || fail "$name: $(cat bound.diag)"
  [ -z "$(find . -name '.*.tmp')" ] || fail "$name left $(find . -name '.*.tmp')"
}

# signal_case NAME SIGNAL READY COMMAND...: the command runs as a job of
# its own (so that SIGINT and SIGQUIT are not ignored), and is sent SIGNAL
# once the shell command READY succeeds ($run is its process id there),
# or it has ended. It must end by that signal, leaving no temporary file.
signal_case() {
  local name=$1 signal=$2 ready=$3 run rc
  shift 3
  set -m
  "$@" </dev/null >/dev/null 2>&1 &
  run=$!
  set +m
  until eval "$ready" || ! kill -0 "$run" 2>/dev/null; do :; done
  kill -s "$signal" "$run" 2>/dev/null
  wait "$run"
  rc=$?
  [ "$rc" = $((128 + $(kill -l "$signal"))) ] || fail "$name ended by SIG$signal: status $rc"
  [ -z "$(find . -name '.*.tmp')" ] || fail "$name ended by SIG$signal left $(find . -name '.*.tmp')"
}
