#!/bin/bash
# Renders the manual page as man does at 72 and 80 columns and fails on any troff warning
# (a line troff cannot break, a bad character, an unknown request).
# Usage: manual_page_test.sh PAGE
set -u
page=$1
command -v groff >/dev/null || { echo "SKIP: needs groff-base"; exit 77; }
status=0
for width in 72 80; do
  # -k: man's preconv, which turns the page's UTF-8 into troff's own characters.
  warnings=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -rLL=${width}n -z "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL at $width columns:"
    echo "$warnings"
    status=1
  fi
done
exit $status
