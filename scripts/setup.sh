# Shared by ./tarnwick and ./run-tests: installs the Debian packages the build
# needs when they are missing, then configures and builds into a build folder.
# Sourced, not run.
#
# Both steps are meant to cost next to nothing when nothing changed, since
# ./tarnwick runs them before every command: the package check is skipped
# while neither the package list nor dpkg's record of installed packages has
# changed since it last passed, and a configured build folder goes straight
# to Ninja, which reruns CMake itself when a CMake file changed.

TARNWICK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Everything the build links and the tests read, named here even when another
# package only recommends it: apt installs without recommends below, and
# assimp's CMake package names libz.so, which only zlib1g-dev provides.
TARNWICK_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libassimp-dev zlib1g-dev libstb-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  assimp-testmodels locales
  nodejs npm
  # What the Quake III map compiler in ../shared/tools/q3map2 needs to run:
  # the tests compile what the command writes with it.
  libglib2.0-0 libxml2 libpng16-16 libjpeg62-turbo zlib1g
)

# Where the last passed package check is kept: the state of dpkg's record then
# and the packages found installed. Beside the build folders, which may be set
# up again from nothing, and kept out of git.
TARNWICK_PACKAGE_STAMP="$TARNWICK_ROOT/.tarnwick-packages"

tarnwick_say() { printf 'tarnwick: %s\n' "$*" >&2; }

# dpkg rewrites its status file on every install and removal.
tarnwick_dpkg_state() { stat -L -c '%i %.9Y %s' /var/lib/dpkg/status 2>/dev/null; }

# tarnwick_install_packages [more packages...]: the list above and the given
# ones, installed with apt where missing.
tarnwick_install_packages() {
  local wanted=() p
  for p in "${TARNWICK_PACKAGES[@]}" "$@"; do
    # A Node.js that brings its own npm (NodeSource's does) conflicts with
    # Debian's npm package.
    [ "$p" = npm ] && command -v npm >/dev/null && continue
    wanted+=("$p")
  done
  local state checked=""
  state="$(tarnwick_dpkg_state)"
  if [ -n "$state" ] && [ -f "$TARNWICK_PACKAGE_STAMP" ]; then
    local stamped=""
    { read -r stamped && read -r checked; } <"$TARNWICK_PACKAGE_STAMP" || checked=""
    [ "$stamped" = "$state" ] || checked=""
  fi
  local unchecked=()
  for p in "${wanted[@]}"; do
    [[ " $checked " == *" $p "* ]] || unchecked+=("$p")
  done
  [ ${#unchecked[@]} -eq 0 ] && return 0

  # One query for all of them; a package dpkg has never heard of is simply
  # absent from its answer. Each is known by its name and by name:arch.
  local installed=" " name arch status
  while read -r name arch status; do
    [ "$status" = "install ok installed" ] && installed+="$name $name:$arch "
  done < <(dpkg-query -W -f='${Package} ${Architecture} ${Status}\n' "${wanted[@]}" 2>/dev/null ||
           true)
  local missing=()
  for p in "${wanted[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
  done

  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
      if command -v sudo >/dev/null; then sudo=(sudo); else
        tarnwick_say "these Debian packages are missing and I am not root: ${missing[*]}"
        return 1
      fi
    fi
    tarnwick_say "installing Debian packages: ${missing[*]}"
    local log
    log="$(mktemp)"
    if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
           "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
             --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
      tail -n 30 "$log" >&2
      rm -f "$log"
      tarnwick_say "apt could not install: ${missing[*]}"
      return 1
    fi
    rm -f "$log"
  fi

  # Kept only where it can be written; without it the check simply runs again.
  state="$(tarnwick_dpkg_state)"
  [ -n "$state" ] || return 0
  printf '%s\n%s\n' "$state" "${wanted[*]}" >"$TARNWICK_PACKAGE_STAMP.$$" 2>/dev/null &&
  mv -f "$TARNWICK_PACKAGE_STAMP.$$" "$TARNWICK_PACKAGE_STAMP" 2>/dev/null ||
  rm -f "$TARNWICK_PACKAGE_STAMP.$$" 2>/dev/null
  return 0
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

# tarnwick_build DIR [cmake options...]: configures DIR for Ninja with these
# options (and TARNWICK_WERROR from the environment) unless it already is,
# then builds it. The options of the last configure are kept in the folder;
# while they are the same, Ninja alone is run.
tarnwick_build() {
  local dir="$1"
  shift
  local log="$dir.log"
  local werror=OFF
  [ "${TARNWICK_WERROR:-}" = ON ] && werror=ON
  local options=(-G Ninja -DTARNWICK_WERROR="$werror" "$@")
  local stamp="$dir/.tarnwick-configure" configured=""
  [ -f "$stamp" ] && read -r configured <"$stamp"
  if [ -f "$dir/build.ninja" ] && [ "$configured" = "${options[*]}" ]; then
    ninja -C "$dir" >"$log" 2>&1 || tarnwick_build_failed "$log"
    return
  fi
  # CMake keeps a folder's first build tool; one set up for another (such as
  # Make, before Ninja was used here) is a build folder and nothing else, so
  # it is set up again from nothing.
  if [ -f "$dir/CMakeCache.txt" ] && [ ! -f "$dir/build.ninja" ]; then
    tarnwick_say "$dir was set up for another build tool; setting it up again for Ninja"
    rm -rf "$dir"
  fi
  mkdir -p "$dir"
  rm -f "$stamp"
  cmake -S "$TARNWICK_ROOT" -B "$dir" "${options[@]}" >"$log" 2>&1 ||
    { tarnwick_build_failed "$log"; return; }
  printf '%s\n' "${options[*]}" >"$stamp"
  ninja -C "$dir" >>"$log" 2>&1 || tarnwick_build_failed "$log"
}

tarnwick_build_failed() {
  tail -n 60 "$1" >&2
  tarnwick_say "the build failed; the whole log is in $1"
  return 1
}
