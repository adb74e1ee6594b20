# The 7-Zip engine (7z.dll) from Debian's 7zip source package: the product installs it beside the
# uninstaller, and the tests load it the same way.
dep_version() { dep_source_version 7zip; }

dep_build() {
    local prefix=$1 triple=$2 src
    src=$(dep_fetch_source 7zip)
    src=$(cd "$src" && pwd)
    mkdir -p obj  # the makefile creates its object folder but not that folder's parent
    make -C "$src/CPP/7zip/Bundles/Format7zF" -f makefile.gcc -j"$(nproc)" \
        IS_MINGW=1 DISABLE_RAR=1 \
        CC="$triple-gcc-posix" CXX="$triple-g++-posix" RC="$triple-windres" \
        O="$PWD/obj/Format7zF"
    mkdir -p "$prefix/bin"
    cp obj/Format7zF/7z.dll "$prefix/bin/"
}
