# Shared by the packaging tests: build the outside host against an installed zepcore and check
# that it runs against that installed library.

fail() { echo "FAIL: $*" >&2; exit 1; }

# check_files ROOT PATH...: each path exists under ROOT (a link counts when its target does).
check_files() {
    local root=$1; shift
    for f in "$@"; do [ -e "$root/$f" ] || fail "missing $f under $root"; done
}

# check_soname LIB MAJOR: the library's SONAME is libzepcore.so.MAJOR.
check_soname() {
    local soname
    soname=$(readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "libzepcore.so.$2" ] || fail "SONAME of $1 is '$soname'"
}

# run_consumer EXE LIBDIR VERSION: the host prints the version, the colour it painted and the
# library it loaded, which must be the one in LIBDIR.
run_consumer() {
    local exe=$1 libdir=$2 version=$3 out
    out=$(LD_LIBRARY_PATH="$libdir" "$exe") || fail "$exe exited with $?"
    echo "$out"
    grep -qx "version $version" <<<"$out" || fail "$exe: wrong version"
    grep -qx "colour ff0a141e" <<<"$out" || fail "$exe: wrong colour"
    local lib
    lib=$(sed -n 's/^library //p' <<<"$out")
    [ "$(realpath "$(dirname "$lib")")" = "$(realpath "$libdir")" ] || fail "$exe loaded $lib, not the one in $libdir"
}
