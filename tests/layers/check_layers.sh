#!/usr/bin/env bash
# Fails when a lower layer includes a higher one. Each rule: the folder (or files) of a layer,
# then a pattern of the project includes it may use; any other project include breaks the rule.
set -euo pipefail
cd "$(dirname "$0")/../../src"

rules=(
  "platform/wav                ^platform/(wav/|files/regular_files\.h$)"
  "platform/tu                 ^platform/tu/"
  "platform/files              ^platform/(files/|pc\.h)"
  "platform/input              ^platform/input/"
  "platform/console            ^platform/(console/|pc\.h)"
  "platform/machine            ^platform/(machine/|pc/[a-z_]+\.h$|pc\.h$)"
  "platform/sim                ^platform/(sim/|machine/|pc/[a-z_]+\.h$|pc\.h$)"
  "platform/host               ^platform/"
  "rtty                        ^(rtty/|platform/(pc|machine/[a-z]+_registers)\.h$)"
)
# The PC model's own files see the console, the machine and the files.
top_rule="^platform/(console/|machine/|files/|pc/|pc\.h$)"

broken=0
check() {  # check FILE ALLOWED-PATTERN
  local file=$1 allowed=$2 include
  while read -r include; do
    if ! [[ $include =~ $allowed ]]; then
      echo "layer broken: $file includes \"$include\""
      broken=1
    fi
  done < <(sed -n 's/^#include "\(.*\)".*/\1/p' "$file")
}

for rule in "${rules[@]}"; do
  read -r folder allowed <<<"$rule"
  for file in $(find "$folder" -name '*.h' -o -name '*.cpp'); do check "$file" "$allowed"; done
done
for file in platform/pc.h $(find platform/pc -name '*.h' -o -name '*.cpp'); do
  check "$file" "$top_rule"
done
exit $broken
