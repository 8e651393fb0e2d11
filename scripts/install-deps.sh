#!/usr/bin/env bash
# Installs what the build and the tests need, and nothing that is there already:
# the Debian packages (as root) and the project's virtual environment in .venv. With --run, only
# what building and running the module needs (requirements-run.txt); with --bench,
# also the packages the benchmarks compare with (requirements-bench.txt); with --fuzz, the Debian
# packages and the compiler of the fuzz build (clang 16, its sanitizer and libFuzzer runtimes, and
# llvm-16 for the symbolizer), and no virtual environment.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  libzstd-dev libtsl-ordered-map-dev libutf8proc-dev libgtest-dev libbenchmark-dev
  cmake ninja-build ccache zstd pkg-config strace valgrind
)
if [ "${1:-}" = "--fuzz" ]; then DEBIAN_PACKAGES+=(clang-16 libclang-rt-16-dev llvm-16); fi

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ "${1:-}" = "--fuzz" ]; then exit 0; fi

PY=${PYTHON:-python3}
if [ ! -x .venv/bin/python ]; then
  version=$("$PY" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null || echo none)
  if [ "$version" != "3.11" ]; then
    echo "install-deps: tessaro needs CPython 3.11, but '$PY' is $version; set PYTHON to a 3.11 interpreter" >&2
    exit 1
  fi
  echo "install-deps: creating .venv"
  "$PY" -m venv .venv
fi

# Installs a requirements file into .venv, again only when it changed since its last install.
install_requirements() {
  local file=$1 stamp=.venv/.${1%.txt}.sha256 want
  want=$(cat "$file" requirements-run.txt | sha256sum | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    echo "install-deps: installing $file into .venv"
    .venv/bin/python -m pip install -q --disable-pip-version-check -r "$file"
    echo "$want" > "$stamp"
  fi
}

if [ "${1:-}" = "--run" ]; then
  install_requirements requirements-run.txt
  exit 0
fi
install_requirements requirements-dev.txt
# The peers the benchmarks compare with, for `make bench` only.
if [ "${1:-}" = "--bench" ]; then install_requirements requirements-bench.txt; fi
