# cJSON (static, the parser and printer only) from Debian's cjson source package. The library is
# one C file; compiling it directly keeps its test suite and utilities out of the cross build.
dep_version() { dep_source_version cjson; }

dep_build() {
    local prefix=$1 triple=$2 src
    src=$(dep_fetch_source cjson)
    [ -n "$src" ] || return 1
    "$triple-gcc-posix" -std=c89 -O2 -c "$src/cJSON.c" -o cJSON.o || return 1
    "$triple-ar" rcs libcjson.a cJSON.o || return 1
    mkdir -p "$prefix/lib" "$prefix/include/cjson" || return 1
    cp libcjson.a "$prefix/lib/" && cp "$src/cJSON.h" "$prefix/include/cjson/"
}
