#!/usr/bin/env bash
# Checks a built Quilven.lv2 as hosts and LV2's own tools see it: Debian's lv2_validate (lv2-dev,
# running sord_validate from sordi) finds no error in its description, and the module exports
# the two LV2 entry points and nothing else (no unique symbols, which would keep it loaded after
# dlclose). lv2_validate exits 0 even when it finds errors, so its count is read.
# Usage: scripts/check-lv2-bundle.sh <path of Quilven.lv2>
set -euo pipefail

bundle=$1
module="$bundle/libQuilven.so"
failed=0

report=$(lv2_validate "$bundle"/*.ttl 2>&1)
if ! grep -q '^Found 0 errors' <<<"$report"; then
  echo "lv2_validate found errors in $bundle:"
  echo "$report" | grep -v '^Skipping file'
  failed=1
fi

exports=$(nm -D --defined-only --format=posix "$module" | awk '{ print $1 }' | sort | tr '\n' ' ')
if [ "$exports" != "lv2_descriptor lv2ui_descriptor " ]; then
  echo "$module exports more than the LV2 entry points: $exports"
  failed=1
fi

if readelf --dyn-syms --wide "$module" | grep -q UNIQUE; then
  echo "$module has unique symbols:"
  readelf --dyn-syms --wide "$module" | grep UNIQUE
  failed=1
fi

[ "$failed" -eq 0 ] && echo "lv2 bundle checks: $bundle valid, exports lv2_descriptor and lv2ui_descriptor only"
exit "$failed"
