#!/bin/bash
# cmake/changelog.cmake against dpkg-parsechangelog on a changelog of three entries: one
# <release> per entry, newest first, with dpkg's version and date; items joined across their
# wrapped lines and escaped for XML; the newest entry's version and date for the build.
# Usage: release_entries_test.sh CHANGELOG_CMAKE
set -u
functions=$1
command -v dpkg-parsechangelog >/dev/null || { echo "SKIP: needs dpkg-dev"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/changelog" <<'CHANGELOG'
sumlet (1.2.0) unstable; urgency=medium

  * Sums of a & b < c; and a wrapped
    second line.
  * 電卓 in Japanese.

 -- SUMLET <sumlet@sumlet.org>  Fri, 05 Mar 2027 12:00:00 +0000

sumlet (1.1.0) unstable; urgency=low

  * One item.

 -- SUMLET <sumlet@sumlet.org>  Mon, 1 Feb 2027 08:30:00 +0900

sumlet (1.0.0) unstable; urgency=medium

  * First.

 -- SUMLET <sumlet@sumlet.org>  Wed, 16 Dec 2026 00:00:00 +0000
CHANGELOG
cat >"$work/print.cmake" <<SCRIPT
include($functions)
sumlet_read_changelog($work/changelog)
file(WRITE $work/version "\${SUMLET_VERSION} \${SUMLET_RELEASE_DATE}\n")
file(WRITE $work/releases "\${SUMLET_METAINFO_RELEASES}\n")
SCRIPT
cmake -P "$work/print.cmake" || { echo "FAIL: cmake could not read the changelog"; exit 1; }
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# dpkg's own reading, one "version date" line per entry, newest first; the date as written
# (its day, month and year), not moved to another zone.
expected=$(dpkg-parsechangelog -l "$work/changelog" --all --format rfc822 |
  while IFS=': ' read -r field value; do
    case $field in
      Version) version=$value ;;
      Date) echo "$version $(LC_ALL=C date -u -d "$(cut -d ' ' -f 2-4 <<<"$value")" +%F)" ;;
    esac
  done)
actual=$(sed -n 's/^ *<release version="\([^"]*\)" date="\([^"]*\)">$/\1 \2/p' "$work/releases")
[[ "$actual" == "$expected" ]] || fail "releases '$actual', expected '$expected'"
[[ "$(cat "$work/version")" == "1.2.0 2027-03-05" ]] ||
  fail "newest version and date '$(cat "$work/version")'"
grep -qxF '          <li>Sums of a &amp; b &lt; c; and a wrapped second line.</li>' "$work/releases" ||
  fail "the wrapped, escaped item is not one <li>"
grep -qxF '          <li>電卓 in Japanese.</li>' "$work/releases" || fail "the UTF-8 item is lost"
[[ $(grep -c '<li>' "$work/releases") == 4 ]] || fail "not four items"
[[ $(grep -c '</release>' "$work/releases") == 3 ]] || fail "not three closed releases"
[[ $status == 0 ]] || cat "$work/releases"
exit $status
