#!/usr/bin/env bash
# The platform boundary: fails, one line per offence (file:line: why), when firmware includes a
# host header or a platform header that is not a public call header, calls a host service of the
# C library, when a public call header shows a host type, or when the firmware library links the
# host program's layer. Reads the sources only: it needs no build. scripts/check_boundary.py says
# what each rule allows.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if ! command -v python3 >/dev/null; then
  echo "check-boundary: needs python3 (the Debian package python3)" >&2
  exit 2
fi
exec python3 "$here/scripts/check_boundary.py" "${1:-$here}"
