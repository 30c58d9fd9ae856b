#!/bin/bash
# The tree's own rules, checked over every C and C++ file git knows (tracked, or new and not
# ignored):
#
#   scripts/lint.sh [format|includes|checker]...   check (all when none is named)
#   scripts/lint.sh --format                         lay the same files out with clang-format -i
#
#   format    clang-format --dry-run -Werror with the repository's .clang-format
#   includes  the include rule: no file includes a header of a higher room, Win32 headers only
#             in platform/win32 and saver/win32, Xlib and SDL only in platform/x11 and
#             saver/x11 (scripts/check_includes.py says the details)
#   checker   the include checker itself, over its table of cases
#             (tests/lint/check_includes_test.py)
# Each check prints its findings and a last line "lint <check>: ..."; the exit status is
# non-zero when any check failed.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here/.." || exit 1

# The files both checks and --format work on, one per line.
lint_files() {
    git ls-files --cached --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
        sort -u | while IFS= read -r file; do
            [ -f "$file" ] && printf '%s\n' "$file"
        done
}

check_format() {
    local findings deviations files
    findings=$(lint_files | xargs -d '\n' clang-format --dry-run -Werror 2>&1 >/dev/null)
    deviations=$(grep -c -- '-Wclang-format-violations' <<<"$findings")
    if [ "$deviations" -eq 0 ]; then
        echo "lint format: $(lint_files | wc -l) files formatted"
        return 0
    fi
    files=$(grep -- '-Wclang-format-violations' <<<"$findings" | cut -d: -f1 | sort -u)
    grep -- '-Wclang-format-violations' <<<"$findings"
    echo "lint format: $deviations deviations in $(wc -l <<<"$files") files" \
        "(scripts/lint.sh --format fixes them):"
    printf '  %s\n' $files
    return 1
}

check_includes() {
    local findings status
    findings=$(lint_files | xargs -d '\n' /usr/bin/python3 scripts/check_includes.py .)
    status=$?
    if [ "$status" -eq 0 ]; then
        echo "lint includes: every include keeps to the rooms"
        return 0
    fi
    printf '%s\n' "$findings"
    echo "lint includes: $(grep -c . <<<"$findings") includes break the rule"
    return 1
}

check_checker() {
    local findings
    if findings=$(/usr/bin/python3 tests/lint/check_includes_test.py 2>&1); then
        echo "lint checker: the include checker holds to its cases"
        return 0
    fi
    printf '%s\n' "$findings"
    echo "lint checker: the include checker misjudges a case"
    return 1
}

if [ "${1:-}" = --format ]; then
    lint_files | xargs -d '\n' clang-format -i
    exit
fi
checks=("$@")
[ ${#checks[@]} -eq 0 ] && checks=(format includes checker)
status=0
for check in "${checks[@]}"; do
    case "$check" in
        format) check_format || status=1 ;;
        includes) check_includes || status=1 ;;
        checker) check_checker || status=1 ;;
        *) echo "unknown check: $check (format, includes or checker)" >&2; exit 2 ;;
    esac
done
exit "$status"
