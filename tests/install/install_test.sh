#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds an outside host against it twice, with
# pkg-config and with find_package, and runs both against the installed library; then installs
# the Python module with pip and runs the README's Python example against it.
#   install_test.sh BUILD_DIR WORK_DIR VERSION PYTHON
set -euo pipefail
build=$1 work=$2 version=$3 python=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

rm -rf "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$prefix/lib
check_files "$prefix" include/zepcore.h lib/libzepcore.so "lib/libzepcore.so.${version%%.*}" "lib/libzepcore.so.$version" \
    lib/pkgconfig/zepcore.pc lib/cmake/zepcore/zepcoreConfig.cmake lib/cmake/zepcore/zepcoreConfigVersion.cmake
check_soname "$libdir/libzepcore.so.$version" "${version%%.*}"

export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion zepcore)" = "$version" ] || fail "pkg-config reports another version"
cc -Wall -Wextra -o "$work/consumer_pc" "$here/consumer/consumer.c" $(pkg-config --cflags --libs zepcore)
run_consumer "$work/consumer_pc" "$libdir" "$version"

cmake -S "$here/consumer" -B "$work/consumer_cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DZEP_VERSION="$version" >/dev/null
cmake --build "$work/consumer_cmake" >/dev/null
run_consumer "$work/consumer_cmake/consumer" "$libdir" "$version"
# The Python module, installed with pip (offline) into a fresh environment, runs the README's
# Python example against the installed library, found by the dynamic linker.
source_dir=$(cd "$here/../.." && pwd)
"$python" -m venv --system-site-packages --without-pip "$work/venv"
"$python" -m pip --python "$work/venv/bin/python" install --no-index --no-cache-dir --quiet "$source_dir/python"
sed -n '/^```python$/,/^```$/{/^```/d;p}' "$source_dir/README.md" > "$work/example.py"
[ -s "$work/example.py" ] || fail "no Python example in the README"
out=$(cd "$work" && env -u ZEPCORE_LIBRARY LD_LIBRARY_PATH="$libdir" "$work/venv/bin/python" example.py) || fail "the README's Python example failed"
echo "$out"
grep -q "^$version " <<<"$out" || fail "the Python example did not report version $version"
[ "$(head -c 2 "$work/zepcore.ppm")" = "P6" ] || fail "the Python example wrote no picture"
echo "install test passed"
