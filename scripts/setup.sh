# Shared by ./tarnwick and ./run-tests: installs the Debian packages the build
# needs when they are missing, then configures and builds into a build folder.
# Sourced, not run.

TARNWICK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Everything the build links and the tests read, named here even when another
# package only recommends it: apt installs without recommends below, and
# assimp's CMake package names libz.so, which only zlib1g-dev provides.
TARNWICK_PACKAGES=(
  cmake make g++ pkg-config
  libassimp-dev zlib1g-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  assimp-testmodels locales
  nodejs npm
)

tarnwick_say() { printf 'tarnwick: %s\n' "$*" >&2; }

tarnwick_install_packages() {
  local missing=()
  for p in "${TARNWICK_PACKAGES[@]}" "$@"; do
    # A Node.js that brings its own npm (NodeSource's does) conflicts with
    # Debian's npm package.
    [ "$p" = npm ] && command -v npm >/dev/null && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo=(sudo); else
      tarnwick_say "these Debian packages are missing and I am not root: ${missing[*]}"
      return 1
    fi
  fi
  tarnwick_say "installing Debian packages: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" >/dev/null
}

# A locale with a decimal comma, so the tests can show the file's numbers do
# not follow the host's locale. Generated only where we may.
tarnwick_comma_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  [ "$(id -u)" -eq 0 ] || return 0
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
}

# The npm packages of package-lock.json (the glTF validator the tests run)
# into node_modules, again only when the lock file changed. Without them the
# tests that need them skip, or fail under CI, so a failure here is told and
# the set-up goes on.
tarnwick_node_packages() {
  local stamp="$TARNWICK_ROOT/node_modules/.tarnwick-lock"
  cmp -s "$TARNWICK_ROOT/package-lock.json" "$stamp" && return 0
  if (cd "$TARNWICK_ROOT" && npm ci --no-audit --no-fund --loglevel=error >/dev/null); then
    cp "$TARNWICK_ROOT/package-lock.json" "$stamp"
  else
    tarnwick_say "npm ci failed: the tests that run the glTF validator will not find it"
  fi
}

# tarnwick_build DIR [cmake options...]
tarnwick_build() {
  local dir="$1"
  shift
  local log="$dir.log"
  mkdir -p "$dir"
  local werror=OFF
  [ "${TARNWICK_WERROR:-}" = ON ] && werror=ON
  if ! { cmake -S "$TARNWICK_ROOT" -B "$dir" -DTARNWICK_WERROR="$werror" "$@" &&
         cmake --build "$dir" -j "$(nproc)"; } >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    tarnwick_say "the build failed; the whole log is in $log"
    return 1
  fi
}
