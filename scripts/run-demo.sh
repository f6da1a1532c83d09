#!/usr/bin/env bash
# Starts the program. With no project of the user's yet, a copy of the demo project is
# opened from a scratch folder so the examples are never changed.
set -euo pipefail
exe="$1"
shift || true
if [ $# -gt 0 ]; then
  exec "$exe" "$@"
fi
demo_src="$(dirname "$0")/../examples"
if ls "$demo_src"/*.klp >/dev/null 2>&1; then
  scratch="$(mktemp -d -t ostrix-demo.XXXXXX)"
  cp -r "$demo_src"/. "$scratch"/
  project="$(ls "$scratch"/*.klp | head -n 1)"
  exec "$exe" /Open "$project"
fi
exec "$exe"
