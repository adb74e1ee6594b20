# OpenSSL's libcrypto (static, no assembler) from Debian's openssl source package, built of only
# what the program calls. The program calls SHA1_Init/Update/Final, BF_set_key, BF_ecb_encrypt and
# OPENSSL_cleanse (the undefined symbols of its objects that libcrypto defines, listed with nm); the
# library is configured with every protocol, engine, module and unused algorithm switched off, and
# then only the units that define those calls are compiled into libcrypto.a, which takes seconds
# instead of minutes. The build checks that the archive needs nothing from libcrypto it lacks; a
# program that calls more of libcrypto adds the unit to `units` below (its link says which symbol).
#
# The version comes from the release and updates suites: the security suite's source pool is not
# reachable from every build machine (it answered 404 here), while those suites' sources are.
dep_version() {
    dep_source_version openssl >/dev/null  # makes sure the deb-src entries are there
    apt-cache madison openssl | awk -F'|' '$3 ~ /Sources/ && $3 !~ /-security/ { gsub(/ /, "", $2); print $2 }' |
        sort -V | tail -1
}

dep_build() {
    local prefix=$1 triple=$2 version src target objects missing
    # SHA-1; Blowfish's key schedule, ECB mode and block cipher; OPENSSL_cleanse.
    local units=(crypto/sha/sha1dgst crypto/bf/bf_skey crypto/bf/bf_ecb crypto/bf/bf_enc crypto/mem_clr)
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
        ./Configure "$target" no-shared no-asm no-tests no-module no-engine no-dso no-legacy \
        no-autoload-config no-comp no-ssl no-tls no-dtls no-srp no-srtp no-psk no-nextprotoneg \
        no-ts no-ocsp no-cms no-ct no-cmp no-ui-console no-async no-sock \
        no-aria no-blake2 no-camellia no-cast no-chacha no-cmac no-des no-dh no-dsa no-ec no-idea \
        no-md4 no-mdc2 no-ocb no-poly1305 no-rc2 no-rc4 no-rfc3779 no-rmd160 no-scrypt no-seed \
        no-siphash no-siv no-sm2 no-sm3 no-sm4 no-whirlpool \
        --prefix="$prefix" --libdir=lib || return 1
    make -j"$(nproc)" build_generated || return 1
    # The makefile's own object names, so each unit is compiled with the library's own flags.
    objects=()
    for unit in "${units[@]}"; do objects+=("$(dirname "$unit")/libcrypto-lib-$(basename "$unit").obj"); done
    make -j"$(nproc)" "${objects[@]}" || return 1
    rm -f libcrypto.a
    "$triple-ar" rcs libcrypto.a "${objects[@]}" || return 1
    # Whatever the units call must be in them or in the C runtime.
    missing=$(comm -23 <("$triple-nm" -u libcrypto.a | awk 'NF == 2 { print $2 }' | sort -u) \
                       <("$triple-nm" --defined-only -g libcrypto.a | awk 'NF == 3 { print $3 }' | sort -u) |
              grep -E '^_*(OPENSSL|ossl|BF|SHA|CRYPTO|ERR|EVP)' || true)
    [ -z "$missing" ] || { echo "openssl: libcrypto.a lacks the units defining:" $missing >&2; return 1; }
    mkdir -p "$prefix/lib" "$prefix/include" || return 1
    cp libcrypto.a "$prefix/lib/" && cp -r include/openssl "$prefix/include/"
}
