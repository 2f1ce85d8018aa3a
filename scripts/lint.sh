#!/usr/bin/env bash
# Checks that the compiler cannot catch.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
# GCC 12 destroys the captures of a lambda written inside a co_await operand
# twice; such lambdas must be bound to a named local first.
if grep -rnE 'co_await[^;]*\[[^]]*\][[:space:]]*(\(|\{|mutable)' app tests bench --include='*.cpp' --include='*.h'; then
  echo "lint: lambda inside a co_await operand (bind it to a local first)" >&2
  status=1
fi
# Layers point one way: a folder never includes one above it (it offers a hook that the upper
# layer installs instead). utils includes only itself, platform only utils and itself.
src=(--include='*.cpp' --include='*.h')
if grep -rnE '#[[:space:]]*include[[:space:]]*[<"](\.\./)*(services|ui|widgets|main|theme)/' \
    app/core app/models app/config app/platform app/utils "${src[@]}"; then
  echo "lint: core, models, config, platform or utils includes a higher folder (offer a hook instead)" >&2
  status=1
fi
if grep -rnE '#[[:space:]]*include[[:space:]]*"' app/utils "${src[@]}" | grep -vE '#[[:space:]]*include[[:space:]]*"utils/'; then
  echo "lint: utils includes something other than utils" >&2
  status=1
fi
if grep -rnE '#[[:space:]]*include[[:space:]]*"' app/platform "${src[@]}" |
    grep -vE '#[[:space:]]*include[[:space:]]*"(utils|platform)/'; then
  echo "lint: platform includes something other than utils and platform" >&2
  status=1
fi
exit $status
