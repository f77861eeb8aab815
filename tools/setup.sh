# Shared by zeb.sh and test.sh: install what is missing and build.
# Source it; it defines ensure_packages and build_dir.

# missing_packages PKG...: print those of the Debian packages that are not
# installed, on one line; nothing when all are.
missing_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] || echo "${missing[*]}"
}

# ensure_packages PKG...: install the Debian packages that are missing.
# As root they are installed with apt-get; otherwise the one command that
# installs them is printed and the script stops.
ensure_packages() {
    local missing=()
    read -r -a missing <<<"$(missing_packages "$@")"
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >&2 || return 1
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 || return 1
    else
        echo "zeb needs these packages; install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
}

# build_dir DIR [CMAKE ARGS...]: configure and build into DIR.
build_dir() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null || return 1
    cmake --build "$dir" -j "$(nproc)" >&2
}

BUILD_PACKAGES=(cmake g++ make pkg-config libtermkey-dev)
# What every test needs: acl for the ACL test, locales for the EUC-JP locale
# the typing tests make, lintian for the package test, clang and its
# libFuzzer runtime for the fuzz targets.
TEST_PACKAGES=(libgtest-dev libgmock-dev libvterm-dev man-db groff-base dpkg-dev file tmux acl
    locales lintian clang libclang-rt-dev)
