# Debian packages for the build, test, fuzz and benchmark scripts; sourced
# by them. ensure_packages installs what is missing when running as root
# (apt-get), or names it.
#
#   ensure_packages required PACKAGE...   stop (exit 1) when one stays missing
#   ensure_packages optional PACKAGE...   only warn: the tests that need it skip

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

ensure_packages() {
  local kind=$1
  shift
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    # shellcheck disable=SC2086
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing; } >&2 || true
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
  fi
  local me
  me=$(basename "$(dirname "$0")")/$(basename "$0")
  if [ "$kind" = required ]; then
    echo "$me: missing Debian packages:" $missing "(apt-get install them)" >&2
    exit 1
  fi
  echo "$me: missing Debian packages:" $missing "- the tests that need them will be skipped" >&2
}
