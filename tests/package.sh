#!/usr/bin/env bash
# The Debian package of a build: package.sh SOURCE_DIR BUILD_DIR ARCH LIBC_VERSION [lint]
# Makes the package with CPack into a scratch folder, checks its fields and its files with
# dpkg-deb, checks that its dependency covers what the program takes from the C library, and
# runs the packaged program from a copy extracted with dpkg-deb -x (under TERVOK_EMULATOR when
# it is set). With lint, it checks the package with lintian instead: no error and no warning.
# Nothing is installed into the system.
set -u
source=$1
build=$2
arch=$3
libc=$4
mode=${5:-check}
if [ "$mode" = lint ] && ! command -v lintian > /dev/null; then
    echo "lintian is not installed (apt-get install lintian): skipped"
    exit 77
fi
for tool in cpack dpkg-deb readelf gzip ar; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -r -a emulator <<< "${TERVOK_EMULATOR:-}"
# Under qemu-user a lock would be the emulator's (see end_to_end.sh): root starts it unlocked.
if [ ${#emulator[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ]; then
    emulator=(setpriv --bounding-set=-ipc_lock --inh-caps=-ipc_lock "${emulator[@]}")
fi
failed=0
fail() { echo "FAIL: $*"; failed=1; }
ok() { echo "ok:   $*"; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
mapfile -t debs < <(find "$work/out" -maxdepth 1 -name '*.deb')
[ "${#debs[@]}" -eq 1 ] || { echo "FAIL: ${#debs[@]} packages made"; exit 1; }
deb=${debs[0]}
if [ "$mode" = lint ]; then
    # Run as root, lintian says so and checks on; the test stands for a package's review.
    lintian --fail-on error,warning --no-tag-display-limit "$deb" > "$work/lintian" 2>&1
    status=$?
    cat "$work/lintian"
    [ "$status" -eq 0 ] || { echo "FAIL: lintian reports errors or warnings"; exit 1; }
    echo "ok: lintian finds no error and no warning"
    exit 0
fi
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "tervok_${version}_${arch}.deb" ] \
    && ok "named $(basename "$deb")" || fail "named $(basename "$deb"), not tervok_${version}_${arch}.deb"

# Fields.
[ "$(dpkg-deb -f "$deb" Package)" = tervok ] && ok "Package: tervok" || fail "Package field"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] && ok "Architecture: $arch" || fail "Architecture $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
[ "$depends" = "libc6 (>= $libc), init-system-helpers (>= 1.54~)" ] && ok "Depends: $depends" || fail "Depends: $depends"
for field in Version Maintainer Description Section Priority; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done

# Files and folders: exactly these, with these modes, whatever the umask of the build.
dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | sort > "$work/files"
cat > "$work/expected" <<'LIST'
drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
drwxr-xr-x ./usr/lib/
drwxr-xr-x ./usr/lib/systemd/
drwxr-xr-x ./usr/lib/systemd/system/
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x ./usr/share/doc/tervok/
drwxr-xr-x ./usr/share/man/
drwxr-xr-x ./usr/share/man/man1/
-rw-r--r-- ./usr/lib/systemd/system/tervok.service
-rw-r--r-- ./usr/share/doc/tervok/README.md.gz
-rw-r--r-- ./usr/share/doc/tervok/changelog.gz
-rw-r--r-- ./usr/share/doc/tervok/copyright
-rw-r--r-- ./usr/share/man/man1/tervok.1.gz
-rwxr-xr-x ./usr/bin/tervok
LIST
sort -o "$work/expected" "$work/expected"
diff "$work/expected" "$work/files" > "$work/diff" && ok "the six files and their folders, with their modes" \
    || { fail "files differ from the expected:"; cat "$work/diff"; }

dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/tervok

# The program is built for the package's architecture, and the dependency names the C library
# it needs: no older (it would not run), and no newer (a machine with what it needs could not
# install it).
machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
case "$arch" in
amd64) want='X86-64' ;;
arm64) want='AArch64' ;;
armhf) want='^ARM$' ;;
*) want='.' ;;
esac
echo "$machine" | grep -E -q "$want" && ok "machine: $machine" || fail "machine $machine for $arch"
newest=$(readelf --dyn-syms -W "$program" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -1)
if [ -n "${TERVOK_SANITIZED:-}" ]; then
    echo "info: built with sanitizers ($TERVOK_SANITIZED), whose runtimes need C library $newest: not checked against Depends"
elif [ "$newest" = "$libc" ]; then
    ok "newest C library symbol: $newest, as Depends says"
elif [ "$(printf '%s\n%s\n' "$newest" "$libc" | sort -V | tail -1)" = "$libc" ]; then
    fail "Depends says C library $libc, newer than the $newest the program needs"
else
    fail "needs C library $newest, Depends says $libc"
fi

# The maintainer scripts are the project's, executable, and checked by the shell; the outer
# archive's members have fixed modes.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    if cmp -s "$source/cmake/$script" "$work/control/$script" && [ -x "$work/control/$script" ] \
        && sh -n "$work/control/$script"; then
        ok "maintainer script $script"
    else
        fail "maintainer script $script is missing, differs from cmake/$script or is not executable"
    fi
done
members=$(ar tv "$deb" 2> /dev/null | awk '{ print $1 }' | sort -u)
[ "$members" = rw-r--r-- ] && ok "archive members rw-r--r--" || fail "archive member modes: $members"
if readelf -S -W "$work/root/usr/bin/tervok" | grep -q ' \.comment '; then fail "a .comment section"; else ok "no .comment section"; fi

# The manual page is well formed.
if gzip -t "$work/root/usr/share/man/man1/tervok.1.gz"; then ok "manual page compressed"; else fail "manual page"; fi
if command -v man > /dev/null; then
    zcat "$work/root/usr/share/man/man1/tervok.1.gz" > "$work/tervok.1"
    MANWIDTH=80 man --warnings -l "$work/tervok.1" > "$work/man.txt" 2> "$work/man.err"
    if [ -s "$work/man.err" ] || ! grep -q 'REAL-TIME BEHAVIOUR' "$work/man.txt"; then
        fail "the manual page does not render cleanly:"; cat "$work/man.err"
    else
        ok "manual page renders without warnings"
    fi
    # The footer fits the 80 columns whole; the build's version is in the page, unfolded.
    footer=$(grep . "$work/man.txt" | tail -n 1)
    version=$(dpkg-deb -f "$deb" Version)
    if [[ $footer =~ ^tervok\ [0-9.]+\ +[0-9-]{10}\ +TERVOK\(1\)$ ]] && [ "${#footer}" -le 80 ] \
        && tr -d '\n‐ ' < "$work/man.txt" | grep -q -F "thatoftervok$version."; then
        ok "footer whole, the build's version in the page"
    else
        fail "footer '$footer', or the version $version missing from the page"
    fi
fi

# The packaged program runs: it writes two lines, however long the machine takes to start it.
"${emulator[@]}" "$program" > "$work/run.out" 2> "$work/run.err" &
pid=$!
for _ in $(seq 2400); do
    [ "$(tr -d -c '\r' < "$work/run.out" | wc -c)" -ge 2 ] || ! kill -0 "$pid" 2> /dev/null && break
    sleep 0.05
done
kill "$pid" 2> /dev/null
wait "$pid"
status=$?
lines=$(tr '\r' '\n' < "$work/run.out" | grep -c -E '^ [0-9]+: [0-9]+ computed\.\.\.   $')
if [ "$status" -eq 143 ] && [ "$lines" -ge 2 ] && [ ! -s "$work/run.err" ]; then
    ok "the packaged program ran: $lines progress lines"
else
    fail "the packaged program: status $status, $lines lines, standard error: $(head -c 300 "$work/run.err")"
fi
exit "$failed"
