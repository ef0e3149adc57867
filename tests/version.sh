#!/usr/bin/env bash
# The versions of builds: version.sh SOURCE_ROOT
# In a scratch repository made of the project's version script: every commit's version orders
# after its predecessor's in Debian's order, and after the release it follows; a commit tagged
# as the release has the plain version; a shallow clone gives the same version as a full one;
# the version has Debian's syntax.
set -u
root=$1
for tool in git dpkg cmake; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
version_of() { cmake -DTERVOK_BASE_VERSION=1.2.0 -DTERVOK_SOURCE_DIR="$1" -P "$root/cmake/version.cmake" | cut -d' ' -f1; }
commit_at() { # DATE: a commit dated DATE (committer and author)
    echo "$1" >> "$work/repo/file"
    git -C "$work/repo" add file
    GIT_COMMITTER_DATE="$1" GIT_AUTHOR_DATE="$1" git -C "$work/repo" commit -q -m "at $1"
}
git init -q "$work/repo"
git -C "$work/repo" config user.email test@example.org
git -C "$work/repo" config user.name test
[ "$(version_of "$work/repo")" = 1.2.0 ] || fail "a repository without commits: $(version_of "$work/repo"), not 1.2.0"

commit_at "2026-12-20T10:00:00Z"
git -C "$work/repo" tag v1.2.0
release=$(version_of "$work/repo")
[ "$(version_of "$work/repo")" = 1.2.0 ] && echo "ok: the tagged release commit is 1.2.0" \
    || fail "the tagged commit gives $(version_of "$work/repo")"
previous=1.2.0
# Later commits, two within one second's distance of a minute and one on the next day.
for date in 2026-12-20T10:00:01Z 2026-12-20T10:01:00Z 2026-12-21T00:00:00Z; do
    commit_at "$date"
    version=$(version_of "$work/repo")
    dpkg --validate-version "$version" 2> /dev/null || fail "$version is no Debian version"
    dpkg --compare-versions "$version" gt "$previous" && echo "ok: $version > $previous" \
        || fail "$version does not order after $previous"
    previous=$version
done
[[ $previous =~ ^1\.2\.0\+git20261221\.000000\.[0-9a-f]{7}$ ]] || fail "$previous has not the form 1.2.0+gitYYYYMMDD.HHMMSS.HASH"
dpkg --compare-versions "$release" gt 1.1.9 || fail "$release does not order after the release before"
dpkg --compare-versions "$release" lt 1.2.1 || fail "$release does not order before the next release"

git clone -q --depth 1 "file://$work/repo" "$work/shallow"
[ "$(version_of "$work/shallow")" = "$previous" ] && echo "ok: a shallow clone gives $previous too" \
    || fail "a shallow clone gives $(version_of "$work/shallow"), a full one $previous"
mkdir "$work/plain"
[ "$(version_of "$work/plain")" = 1.2.0 ] || fail "outside git: $(version_of "$work/plain")"
exit "$failed"
