#!/usr/bin/env bash
# Checks that every C and C++ source the project tracks follows the root
# .clang-format; prints the files that do not and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r -d '' file; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z '*.c' '*.cpp' '*.h')
if [ ${#unformatted[@]} -ne 0 ]; then
    echo "Not in the project's layout (run clang-format -i on them):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "layout: every source follows .clang-format"
