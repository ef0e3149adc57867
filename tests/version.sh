#!/usr/bin/env bash
# The versions of builds: version.sh SOURCE_ROOT PROJECT_VERSION
# In a scratch repository made of the project's version script: every commit's version orders
# after its predecessor's in Debian's order, even when its committer's clock is behind, and
# after the release it follows; a commit tagged as the release has the plain version; changes to
# tracked files are marked; a shallow clone is marked and orders before the counted versions; a
# git archive export and a plain folder never pass for the release; the time zone changes
# nothing, and the builder's SOURCE_DATE_EPOCH is left as it was. Neither a changed tree at the
# release's tag nor a shallow clone of the tag passes for the release, and a tree inside another
# repository's work tree takes nothing of that repository. Every form of version that
# PROJECT_VERSION gives orders after one recorded version of each scheme the project's builds
# have had (tests/earlier_versions), so that each later build upgrades every earlier one.
set -u
root=$1
project=$2
for tool in git dpkg cmake tar; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
version_line() { cmake -DTERVOK_BASE_VERSION="${base:-1.2.0}" -DTERVOK_SOURCE_DIR="$1" -P "$root/cmake/version.cmake"; }
version_of() { version_line "$1" | cut -d' ' -f1; }
orders() { # A OP B, in Debian's order
    dpkg --compare-versions "$1" "$2" "$3" && echo "ok: $1 $2 $3" || fail "not $1 $2 $3"
}
commit_at() { # DATE: a commit dated DATE (committer and author)
    echo "$1" >> "$work/repo/file"
    git -C "$work/repo" add file
    GIT_COMMITTER_DATE="$1" GIT_AUTHOR_DATE="$1" git -C "$work/repo" commit -q -m "at $1"
}
git init -q "$work/repo"
git -C "$work/repo" config user.email test@example.org
git -C "$work/repo" config user.name test
[ "$(version_of "$work/repo")" = "1.2.0~nogit" ] || fail "a repository without commits: $(version_of "$work/repo")"

# The export's stamp, as the project has it.
mkdir -p "$work/repo/cmake"
cp "$root/cmake/commit" "$work/repo/cmake/commit"
cp "$root/.gitattributes" "$work/repo/.gitattributes"
git -C "$work/repo" add cmake/commit .gitattributes
commit_at "2026-12-20T10:00:00Z"
git -C "$work/repo" tag v1.2.0
release=$(version_of "$work/repo")
[ "$release" = 1.2.0 ] && echo "ok: the tagged release commit is 1.2.0" || fail "the tagged commit gives $release"
# Neither a changed tree at the tag nor a shallow clone of the tag is the release.
echo change >> "$work/repo/file"
at_tag=$(version_of "$work/repo")
[[ $at_tag =~ ^1\.2\.0\+git1\.20261220\.100000\.[0-9a-f]{7}\.modified$ ]] \
    && echo "ok: a changed tree at the tag is marked: $at_tag" || fail "a changed tree at the tag gives $at_tag"
orders "$at_tag" gt 1.2.0
git -C "$work/repo" checkout -q file
git clone -q --depth 1 --branch v1.2.0 "file://$work/repo" "$work/shallow-tag" 2> /dev/null
tag_shallow=$(version_of "$work/shallow-tag")
[[ $tag_shallow =~ ^1\.2\.0\+git0\.20261220\.100000\.[0-9a-f]{7}\.shallow$ ]] \
    && echo "ok: a shallow clone of the tag is marked: $tag_shallow" || fail "a shallow clone of the tag gives $tag_shallow"
previous=1.2.0
# Later commits: within a second, a minute, the next day, and one whose committer's clock is
# an hour behind its parent's.
for date in 2026-12-20T10:00:01Z 2026-12-20T10:01:00Z 2026-12-21T00:00:00Z 2026-12-20T23:00:00Z; do
    commit_at "$date"
    version=$(version_of "$work/repo")
    dpkg --validate-version "$version" 2> /dev/null || fail "$version is no Debian version"
    orders "$version" gt "$previous"
    previous=$version
done
[[ $previous =~ ^1\.2\.0\+git5\.20261220\.230000\.[0-9a-f]{7}$ ]] || fail "$previous has not the form 1.2.0+git<count>.YYYYMMDD.HHMMSS.HASH"
orders "$release" gt 1.1.9
orders "$release" lt 1.2.1

# The time zone changes nothing; SOURCE_DATE_EPOCH is the builder's, and stays so.
for zone in America/New_York Asia/Kolkata Pacific/Kiritimati; do
    [ "$(TZ=$zone version_of "$work/repo")" = "$previous" ] || fail "TZ=$zone gives $(TZ=$zone version_of "$work/repo")"
done
echo "ok: the same version in three time zones"
kept=$(SOURCE_DATE_EPOCH=1234567890 version_line "$work/repo" | cut -d' ' -f3)
[ "$kept" = 1234567890 ] && echo "ok: the builder's SOURCE_DATE_EPOCH is kept" || fail "SOURCE_DATE_EPOCH became $kept"
unset_after=$(env -u SOURCE_DATE_EPOCH cmake -DTERVOK_BASE_VERSION=1.2.0 -DTERVOK_SOURCE_DIR="$work/repo" \
    -P "$root/cmake/version.cmake" | cut -d' ' -f3)
[ -z "$unset_after" ] || fail "SOURCE_DATE_EPOCH was left set to $unset_after"

# Changes to a tracked file are marked, and order after the commit itself.
echo change >> "$work/repo/file"
modified=$(version_of "$work/repo")
[ "$modified" = "$previous.modified" ] && echo "ok: changes are marked: $modified" || fail "a changed tree gives $modified"
git -C "$work/repo" checkout -q file
echo untracked > "$work/repo/new-file"
[ "$(version_of "$work/repo")" = "$previous" ] || fail "an untracked file marks the version"
rm "$work/repo/new-file"

# A shallow clone cannot count: marked, and before every counted version.
git clone -q --depth 1 "file://$work/repo" "$work/shallow"
shallow=$(version_of "$work/shallow")
[[ $shallow =~ ^1\.2\.0\+git0\.20261220\.230000\.[0-9a-f]{7}\.shallow$ ]] || fail "a shallow clone gives $shallow"
orders "$shallow" lt "1.2.0+git1.20261220.100000.0000000"

# An export carries its commit's time and hash, and orders before the release; so does a folder
# with nothing.
mkdir "$work/export"
git -C "$work/repo" archive HEAD | tar -x -C "$work/export"
exported=$(version_of "$work/export")
[[ $exported =~ ^1\.2\.0~export\.20261220\.230000\.[0-9a-f]{7}$ ]] || fail "an export gives $exported"
orders "$exported" lt 1.2.0
mkdir "$work/plain"
orders "$(version_of "$work/plain")" lt 1.2.0

# An export or a plain folder inside another repository's work tree (unpacked into a checkout of
# something else) has its own version, not that repository's.
git init -q "$work/outer"
git -C "$work/outer" -c user.email=test@example.org -c user.name=test commit -q --allow-empty -m outer
git -C "$work/outer" tag v1.2.0
mkdir -p "$work/outer/sources"
cp -r "$work/export" "$work/plain" "$work/outer/sources/"
inner_export=$(version_of "$work/outer/sources/export")
[ "$inner_export" = "$exported" ] && echo "ok: an export inside another work tree is $exported" \
    || fail "an export inside another work tree gives $inner_export"
inner_plain=$(version_of "$work/outer/sources/plain")
[ "$inner_plain" = 1.2.0~nogit ] && echo "ok: a folder inside another work tree is 1.2.0~nogit" \
    || fail "a folder inside another work tree gives $inner_plain"

# Every form of the project's version orders after each earlier scheme's: the release, a counted
# build, a changed tree, a shallow clone, an export, a folder, and this tree's own version.
base=$project
forms=("$project" "$(version_of "$work/repo")" "$(version_of "$work/shallow")"
       "$(version_of "$work/export")" "$(version_of "$work/plain")" "$(version_of "$root")")
echo change >> "$work/repo/file"
forms+=("$(version_of "$work/repo")")
git -C "$work/repo" checkout -q file
mapfile -t earlier < <(grep -v '^#' "$root/tests/earlier_versions" | awk 'NF { print $1 }')
[ "${#earlier[@]}" -ge 3 ] || fail "only ${#earlier[@]} earlier versions in tests/earlier_versions"
for version in "${forms[@]}"; do
    [[ $version == "$project"* ]] || fail "$version is not of the project's version $project"
    for old in "${earlier[@]}"; do
        orders "$version" gt "$old"
    done
done
exit "$failed"
