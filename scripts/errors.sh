# Sourced first by every script: strict mode, and a failing command that ends the script names
# itself (file, line, command, status) on stderr, so no script ever exits without saying why.
set -Eeuo pipefail
shopt -s inherit_errexit
pyrmeld_failed() {
    local status="$1" file="$2" line="$3" command="$4"
    echo "${0##*/}: FAILED at ${file#"$PWD"/}:$line: '$command' exited $status" >&2
}
trap 'pyrmeld_failed $? "${BASH_SOURCE[0]:-$0}" "$LINENO" "$BASH_COMMAND"' ERR
