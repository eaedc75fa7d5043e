#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; only what is missing.
# With --runtime PACKAGE it only prints, comma-separated, what that Debian
# package (nuvctl, nuvconfig or nuvsim) needs at run time beyond the libraries
# its programs link, which dpkg-shlibdeps names: QML modules and SQL drivers,
# loaded as plugins. --runtime alone prints them all; --recommends PACKAGE
# the packages it recommends.
set -euo pipefail

# loaded at run time, by package
runtime_nuvctl=(libqt5sql5-sqlite)
runtime_nuvconfig=(
  qml-module-qtquick2 qml-module-qtquick-controls qml-module-qtquick-controls2
  qml-module-qtquick-dialogs qml-module-qtquick-layouts qml-module-qtquick-extras
  qml-module-qtgraphicaleffects qml-module-qtquick-window2 qml-module-qtcharts
  qml-module-qtmultimedia libqt5sql5-sqlite
)
runtime_nuvsim=()
# linked by the programs: dpkg-shlibdeps finds them
linked=(
  libqt5core5a libqt5gui5 libqt5widgets5 libqt5network5 libqt5qml5 libqt5quick5
  libqt5serialport5 libqt5charts5 libqt5multimedia5 libqt5sql5
)
# only a station keeping its records in PostgreSQL needs it
recommended=(libqt5sql5-psql)

runtime=("${runtime_nuvctl[@]}" "${runtime_nuvconfig[@]}")
if [ "${1:-}" = "--runtime" ]; then
  case ${2:-} in
    nuvctl) list=("${runtime_nuvctl[@]}") ;;
    nuvconfig) list=("${runtime_nuvconfig[@]}") ;;
    nuvsim) list=("${runtime_nuvsim[@]}") ;;
    "") list=($(printf '%s\n' "${runtime[@]}" | sort -u)) ;;
    *) echo "setup-deps.sh: no package $2" >&2; exit 2 ;;
  esac
  (IFS=,; echo "${list[*]}")
  exit 0
fi
if [ "${1:-}" = "--recommends" ]; then
  # the programs that keep production records; the simulator keeps none
  [ "${2:-}" = nuvsim ] || (IFS=,; echo "${recommended[*]}")
  exit 0
fi

packages=(
  build-essential cmake pkg-config clang clang-format libclang-rt-14-dev
  qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools libqt5serialport5-dev libqt5charts5-dev qtmultimedia5-dev
  qml-module-qttest postgresql
  xvfb xauth iproute2 util-linux
  lintian help2man bash-completion
  "${runtime[@]}" "${linked[@]}" "${recommended[@]}"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
