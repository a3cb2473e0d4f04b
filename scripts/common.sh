# Shared by ./run, ./test and the benchmark: install what is missing, configure, build.

# Qt Charts' CMake package needs Qt OpenGL's, which qt6-charts-dev does not bring.
PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libsodium-dev
          qt6-charts-dev libqt6opengl6-dev libsqlite3-dev libpq-dev fonts-dejavu-core xvfb xauth sqlite3 postgresql
          postgresql-common libxlsxwriter-dev libminizip-dev unzip openssl
          # The Debian package (scripts/package) and its test: makers and validators.
          dpkg-dev help2man lintian desktop-file-utils appstream)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
    local missing=()
    for package in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! as_root apt-get install -y --no-install-recommends "${missing[@]}"; then
        # A fresh machine may have no package lists yet.
        as_root apt-get update
        as_root apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# build DIR [cmake options...]
build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
}

# The checked build of ./test: Debug with the address, leak and undefined-behaviour
# sanitizers. KARVEL_WERROR=ON (as .ci/run sets it) turns warnings into errors.
build_checked() {
    build build -DCMAKE_BUILD_TYPE=Debug -DKARVEL_SANITIZE=ON -DKARVEL_BUILD_TESTS=ON -DKARVEL_BUILD_BENCH=ON \
        -DKARVEL_WERROR="${KARVEL_WERROR:-OFF}"
}

# The program that ./run starts: optimized, without sanitizers, tests or the benchmark.
build_release() {
    build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVEL_SANITIZE=OFF -DKARVEL_BUILD_TESTS=OFF \
        -DKARVEL_BUILD_BENCH=OFF
}
