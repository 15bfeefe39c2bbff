#!/usr/bin/env bash
# Builds the Debian packages with CPack, unpacks them into a throwaway root (dpkg -x), checks
# their files and dependencies, and builds and runs the outside host against the unpacked files.
#   deb_test.sh BUILD_DIR WORK_DIR VERSION
set -euo pipefail
build=$1 work=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

rm -rf "$work"
mkdir -p "$work"
major=${version%%.*}
cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
runtime=$work/libzepcore${major}_${version}_$(dpkg --print-architecture).deb
dev=$work/libzepcore-dev_${version}_$(dpkg --print-architecture).deb
root=$work/root
for deb in "$runtime" "$dev"; do
    [ -f "$deb" ] || fail "no package $deb"
    dpkg -x "$deb" "$root"
done

check_files "$root" "usr/lib/libzepcore.so.$version" "usr/lib/libzepcore.so.$major" usr/lib/libzepcore.so \
    usr/include/zepcore.h usr/lib/pkgconfig/zepcore.pc usr/lib/cmake/zepcore/zepcoreConfig.cmake
check_soname "$root/usr/lib/libzepcore.so.$version" "$major"
# The run-time package holds the library alone; the header and the link belong to -dev.
[ -z "$(dpkg-deb -c "$runtime" | grep -E 'include/|\.pc$|cmake/|libzepcore\.so -> ')" ] || fail "development files in $runtime"
grep -qx "prefix=/usr" "$root/usr/lib/pkgconfig/zepcore.pc" || fail "zepcore.pc does not name /usr"

depends=$(dpkg-deb -f "$runtime" Depends)
for p in libc6 libgomp1 libmagickwand-6.q16-6 libstdc++6 zlib1g; do
    grep -q "\b$p\b" <<<"$depends" || fail "$runtime does not depend on $p: $depends"
done
[ "$(dpkg-deb -f "$dev" Depends)" = "libzepcore$major (= $version)" ] || fail "$dev does not depend on the run-time package"

export PKG_CONFIG_LIBDIR=$root/usr/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root
cc -Wall -Wextra -o "$work/consumer" "$here/consumer/consumer.c" $(pkg-config --cflags --libs zepcore)
run_consumer "$work/consumer" "$root/usr/lib" "$version"
echo "deb test passed"
