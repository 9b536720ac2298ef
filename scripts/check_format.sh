#!/usr/bin/env bash
# Checks that every tracked C++ source is laid out as .clang-format says;
# names each file that is not and fails. `clang-format -i FILE` lays one out.
set -eu
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format)
bad=()
while IFS= read -r file; do
    "$format" --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
    echo "check_format: ${#bad[@]} files are not laid out as .clang-format says:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "check_format: every C++ source follows .clang-format"
