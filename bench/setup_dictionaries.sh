#!/usr/bin/env bash
# Installs the word list that bench/code_judge_words.cpp measures the judge on, and nkf,
# which it is measured beside. The dictionary is no part of the tree and no test uses it.
set -euo pipefail
if [ -r /usr/share/skk/SKK-JISYO.L ] && command -v nkf >/dev/null; then
  exit 0
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq skkdic nkf >/dev/null
