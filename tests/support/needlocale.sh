#!/usr/bin/env bash
# Runs a test under the system locale that LC_ALL names (its CTest entry sets it) when the system
# has that locale. Without it the C library would stay in the C locale without a word, and the test
# would pass without having run under the locale it is there for: instead this says which locale is
# missing and ends with 77, which the entry's SKIP_RETURN_CODE makes CTest count as a skip.
#
#   needlocale.sh COMMAND [ARGUMENTS...]
set -u
wanted="${LC_ALL:-}"
# `locale -a` lists de_DE.UTF-8 as de_DE.utf8: compare without case and without the codeset's dash.
plain() { tr '[:upper:]' '[:lower:]' | tr -d -- '-'; }
if [ -n "$wanted" ] && ! locale -a 2>/dev/null | plain | grep -qxF -- "$(printf '%s' "$wanted" | plain)"; then
    echo "needlocale: the $wanted locale is not installed, so the test is skipped (scripts/setup installs de_DE.UTF-8)"
    exit 77
fi
exec "$@"
