# GoogleTest from the sources that Debian's googletest package installs (GoogleMock is not used).
dep_version() { dpkg-query -W -f='${Version}' googletest; }

dep_build() {
    local prefix=$1 triple=$2 root=$3
    cmake -S /usr/src/googletest -B build \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-${triple%%-*}.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=OFF
    cmake --build build -j"$(nproc)"
    cmake --install build
}
