# Shared by ./run, ./test and the benchmark: install what is missing, configure, build.

PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev libqt6sql6-sqlite libsodium-dev libsqlite3-dev
          libpq-dev
          fonts-dejavu-core xvfb xauth sqlite3)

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

# The checked build that ./run and ./test share: warnings on, sanitizers on.
build_checked() {
    build build -DCMAKE_BUILD_TYPE=Debug -DKARVEL_SANITIZE=ON
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
