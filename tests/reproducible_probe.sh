#!/usr/bin/env bash
# A project whose packages are not reproducible, for tests/reproducible.sh to refuse:
# reproducible_probe.sh path|umask SOURCE_ROOT CXX_COMPILER BUILD_TYPE
# Makes a one-commit repository of a small CMake project whose one packaged file holds the path
# of its source tree (path), or keeps the mode the clone gave it, which the umask sets (umask);
# with the packages' time stamps fixed, the umask probe's two packages differ by the umask alone
# (the file's mode, and CPack's modes of the archive's members), the path probe's also by the
# path. Then runs SOURCE_ROOT's reproducible.sh on it, which must fail.
set -u
kind=$1
root=$2
shift 2
for tool in git cmake cpack; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project/data"
echo "a file" > "$work/project/data/file"
case "$kind" in
path) install='file(WRITE ${CMAKE_BINARY_DIR}/data/file "${CMAKE_SOURCE_DIR}\n")
install(FILES ${CMAKE_BINARY_DIR}/data/file DESTINATION share/probe)' ;;
umask) install='install(DIRECTORY data/ DESTINATION share/probe USE_SOURCE_PERMISSIONS)' ;;
*) echo "unknown probe $kind"; exit 2 ;;
esac
cat > "$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(probe VERSION 1.0 LANGUAGES NONE)
$install
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "Probe <probe@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PROJECT_CONFIG_FILE \${CMAKE_BINARY_DIR}/time.cmake)
file(WRITE \${CMAKE_BINARY_DIR}/time.cmake "set(ENV{SOURCE_DATE_EPOCH} 1797724800)\n")
include(CPack)
CMAKE
git -C "$work/project" init -q
git -C "$work/project" add .
git -C "$work/project" -c user.email=probe@example.org -c user.name=probe commit -q -m probe \
    || { echo "the probe's repository cannot be made"; exit 1; }
bash "$root/tests/reproducible.sh" "$work/project" "$@"
