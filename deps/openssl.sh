# OpenSSL's libcrypto (static, no assembler) from Debian's openssl source package. The program uses
# only SHA-1 and Blowfish; the disabled parts keep the build short.
#
# The version comes from the release and updates suites: the security suite's source pool is not
# reachable from every build machine (it answered 404 here), while those suites' sources are.
dep_version() {
    dep_source_version openssl >/dev/null  # makes sure the deb-src entries are there
    apt-cache madison openssl | awk -F'|' '$3 ~ /Sources/ && $3 !~ /-security/ { gsub(/ /, "", $2); print $2 }' |
        sort -V | tail -1
}

dep_build() {
    local prefix=$1 triple=$2 version src target
    case $triple in
        x86_64-*) target=mingw64 ;;
        i686-*) target=mingw ;;
        *) echo "openssl: no Configure target for $triple" >&2; return 1 ;;
    esac
    version=$(dep_version)
    apt-get source -qq "openssl=$version" >/dev/null || return 1
    src=$(find . -mindepth 1 -maxdepth 1 -type d -name 'openssl-*' -print -quit)
    [ -n "$src" ] || return 1
    cd "$src" || return 1
    CC=$triple-gcc-posix AR=$triple-ar RANLIB=$triple-ranlib RC=$triple-windres \
        ./Configure "$target" no-shared no-asm no-tests no-module no-engine no-dso \
        no-autoload-config no-comp no-ssl no-dtls no-srp no-ts no-ocsp no-cms no-ct no-ui-console \
        --prefix="$prefix" --libdir=lib || return 1
    make -j"$(nproc)" build_generated || return 1
    make -j"$(nproc)" libcrypto.a || return 1
    mkdir -p "$prefix/lib" "$prefix/include" || return 1
    cp libcrypto.a "$prefix/lib/" && cp -r include/openssl "$prefix/include/"
}
