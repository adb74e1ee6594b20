# The 7-Zip engine (7z.dll) from Debian's 7zip source package: the product installs it beside the
# uninstaller, and the tests load it the same way. The uninstaller only reads 7z archives, so this
# builds 7-Zip's own extract-only 7z bundle (Format7zExtract: the 7z format with its decoders and
# AES, nothing else) under the name 7z.dll, instead of the full all-formats library.
dep_version() { dep_source_version 7zip; }

dep_build() {
    local prefix=$1 triple=$2 src bundle objs
    src=$(dep_fetch_source 7zip)
    src=$(cd "$src" && pwd)
    bundle=$src/CPP/7zip/Bundles/Format7zExtract
    # The bundle ships only an nmake makefile: its object list, plus the C units its nmake includes
    # (Aes.mak, Crc.mak, LzmaDec.mak, Sha256.mak) add, drives 7-Zip's gcc rules.
    objs=$( { grep -o '\$O\\[A-Za-z0-9_]*\.obj' "$bundle/makefile" | sed 's/^\$O\\\(.*\)\.obj$/\1/'
              printf '%s\n' Aes AesOpt 7zCrc 7zCrcOpt LzmaDec Sha256 Sha256Opt Sha256Prepare resource; } | sort -u)
    {
        echo 'PROG = 7z'
        echo 'DEF_FILE = ../../Archive/Archive2.def'
        echo 'LOCAL_FLAGS = -DZ7_EXTRACT_ONLY'
        echo 'OBJS = \'
        for o in $objs; do echo "  \$O/$o.o \\"; done
        echo
        echo 'include ../../7zip_gcc.mak'
    } > "$bundle/makefile.gcc"
    mkdir -p obj  # the makefile creates its object folder but not that folder's parent
    make -C "$bundle" -f makefile.gcc -j"$(nproc)" \
        IS_MINGW=1 \
        CC="$triple-gcc-posix" CXX="$triple-g++-posix" RC="$triple-windres" \
        O="$PWD/obj/Format7zExtract"
    mkdir -p "$prefix/bin"
    cp obj/Format7zExtract/7z.dll "$prefix/bin/"
}
