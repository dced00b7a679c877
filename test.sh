#!/usr/bin/env bash
# Sets up and builds the suite, then runs every test (no display needed).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/build_owner.sh"
hand_build_back_on_exit "$here"
"$here/setup.sh"
cd "$here"
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"
