#!/usr/bin/env bash
# The probes of the guard scripts: probes.sh PROBE SOURCE_ROOT BUILD_DIR ARCH LIBC_VERSION
#                                            PROJECT_VERSION CXX_COMPILER BUILD_TYPE
# Each probe below plants one fault (in a copy: tests/planted.sh) or gives one wrong argument,
# and the guard it names must fail, saying why in a line matching the pattern given
# (tests/refused.sh): a guard weakened to pass whatever it checks fails its probe. The build
# registers one test per probe, probe.<name>, from the names in the table.
set -u
probe=$1
root=$2
build=$3
arch=$4
libc=$5
project=$6
compiler=$7
build_type=$8
here=$(cd "$(dirname "$0")" && pwd)
scripts=("$root/cmake/preinst" "$root/cmake/postinst" "$root/cmake/prerm" "$root/cmake/postrm")
planted() { bash "$here/planted.sh" "$@"; }
refused() { bash "$here/refused.sh" "$@"; }
maintainer() { # SCRIPT SED PATTERN: the maintainer scripts' table sees a fault in SCRIPT
    planted "$root/cmake/$1" "$2" "$3" bash "$here/maintainer_scripts.sh" "${scripts[@]}"
}
unit() { # SED PATTERN: tests/service_unit.sh sees a fault in the unit
    planted "$root/cmake/tervok.service" "$1" "$2" bash "$here/service_unit.sh" "$root/cmake/tervok.service"
}
missing() { echo "FAIL: missing from the unit: \\[$1\\] $2"; } # the pattern of a line changed
package() { # LIBC PATTERN: tests/package.sh, told another C library floor
    refused "$2" bash "$here/package.sh" "$root" "$build" "$arch" "$1"
}
floor() { # LIBC PATTERN: the same, where package.sh checks the floor
    if [ -n "${TERVOK_SANITIZED:-}" ]; then
        echo "built with sanitizers, whose runtimes need a newer C library: package.sh checks no floor; skipped"
        exit 77
    fi
    package "$@"
}
case "$probe" in
maintainer.preinst_install_made_upgrade)
    maintainer preinst 's/"\$1" = install/"$1" = upgrade/' 'FAIL: an install over what a removal left is marked' ;;
maintainer.postinst_try_restart_made_restart)
    maintainer postinst 's/invoke try-restart/invoke restart/' 'FAIL: an upgrade keeps the enablement' ;;
maintainer.postinst_was_enabled_made_true)
    maintainer postinst "s/deb-systemd-helper --quiet was-enabled 'tervok.service'/true/" \
        'FAIL: an upgrade of a unit not enabled enables nothing' ;;
maintainer.prerm_remove_made_upgrade)
    maintainer prerm 's/"\$1" = remove/"$1" = upgrade/' 'FAIL: a removal stops the service' ;;
maintainer.postrm_unit_misspelt)
    maintainer postrm "s/purge 'tervok.service'/purge 'tervok.servcie'/" 'FAIL: a purge forgets' ;;
maintainer.postrm_remove_made_false)
    maintainer postrm 's/if \[ "\$1" = remove \]/if false/' 'FAIL: a removal makes systemd forget the unit' ;;
unit.output_to_journal) unit 's/^StandardOutput=null$/StandardOutput=journal/' "$(missing Service StandardOutput=null)" ;;
unit.processes_100) unit 's/^LimitNPROC=1$/LimitNPROC=100/' "$(missing Service LimitNPROC=1),";;
unit.restart_always) unit 's/^Restart=on-failure$/Restart=always/' "$(missing Service Restart=on-failure)" ;;
unit.no_start_limit) unit 's/^StartLimitBurst=5$/StartLimitBurst=0/' "$(missing Unit StartLimitBurst=5)" ;;
unit.write_execute) unit 's/^MemoryDenyWriteExecute=yes$/MemoryDenyWriteExecute=no/' "$(missing Service MemoryDenyWriteExecute=yes)" ;;
unit.memory_lock_16k) unit 's/^LimitMEMLOCK=16M$/LimitMEMLOCK=16K/' "$(missing Service LimitMEMLOCK=16M)" ;;
unit.line_added) unit 's/^(UMask=0077)$/\1\nKeyringMode=shared/' 'FAIL: a line the table does not name: \[Service\] KeyringMode=shared' ;;
unit.bounding_set) unit 's/^CapabilityBoundingSet=$/CapabilityBoundingSet=CAP_SYS_NICE/' 'FAIL: an empty bounding set' ;;
unit.exposure) unit '/^(PrivateNetwork|ProtectHome|ProtectSystem|PrivateDevices)=/d' 'FAIL: exposure above 0.2' ;;
make.tests_configured_away)
    planted "$root/Makefile" 's/-DBUILD_TESTING=\$\(TESTS_KEPT\)/-DBUILD_TESTING=OFF/' \
        'FAIL: make test .*configured BUILD_TESTING=OFF, not ON' bash "$here/make_order.sh" "$root/Makefile" ;;
version.shallow_tag_released)
    planted --root "$root" cmake/version.cmake 's/ AND NOT shallow STREQUAL "true"\)/)/' \
        'FAIL: a shallow clone of the tag gives 1\.2\.0$' bash "$here/version.sh" "$root" "$project" ;;
version.changed_tag_released)
    planted --root "$root" cmake/version.cmake 's/ AND changes STREQUAL ""//' \
        'FAIL: a changed tree at the tag gives 1\.2\.0$' bash "$here/version.sh" "$root" "$project" ;;
version.enclosing_repository)
    planted --root "$root" cmake/version.cmake 's/if\(top STREQUAL source_real\)/if(top)/' \
        'FAIL: an export inside another work tree gives' bash "$here/version.sh" "$root" "$project" ;;
version.earlier_scheme_above)
    refused 'FAIL: not 1\.0\.0\+git[0-9]+\.[0-9.]+[0-9a-f]+ gt 1\.0\.0\+git20261220\.181851\.f596cc4' \
        bash "$here/version.sh" "$root" 1.0.0 ;;
package.depends) package 9.99 'FAIL: Depends: libc6' ;;
package.floor_too_old) floor 2.0 'FAIL: needs C library [0-9.]+, Depends says 2\.0$' ;;
package.floor_too_new) floor 9.99 'FAIL: Depends says C library 9\.99, newer than' ;;
package.script_identity)
    planted --root "$root" cmake/postinst 's/^exit 0$/exit 1/' 'FAIL: maintainer script postinst is missing, differs' \
        bash "$here/package.sh" "$root" "$build" "$arch" "$libc" ;;
reproducible.path) refused 'FAIL: the packages differ' bash "$here/reproducible_probe.sh" path "$root" "$compiler" "$build_type" ;;
reproducible.umask) refused 'FAIL: the packages differ' bash "$here/reproducible_probe.sh" umask "$root" "$compiler" "$build_type" ;;
*) echo "FAIL: no probe $probe"; exit 2 ;;
esac
