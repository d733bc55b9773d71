# What the shell tests share; sourced by them.
#
#   require_tools "PACKAGES" TOOL...  exit 77 (skipped) when a tool is missing
#   make_work NAME                    a fresh directory in $work, removed at exit
#   fail MESSAGE                      report a failure; the test goes on and
#                                     ends with `exit $status` (1 after a failure)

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
