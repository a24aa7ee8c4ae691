#!/usr/bin/env bash
# Builds j4sim and starts the controller on flash.img in the working directory (created
# factory-new when missing). Arguments go to j4sim (see j4sim --help).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/build.sh" --target j4sim >&2
exec "${J4_BUILD_DIR:-$here/build}/j4sim" "$@"
