#!/usr/bin/env bash
# Installs every Debian package Kelbase needs to build, run and test. Idempotent; quiet when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-odbc libqt6sql6-ibase libqt6sql6-mysql libqt6sql6-psql
  libqscintilla2-qt6-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql odbc-mariadb tdsodbc odbc-mdbtools libmariadb-dev
  firebird3.0-server firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2
  mariadb-server mariadb-client postgresql
  libsqlite3-dev sqlite3
  pxlib-dev libzip-dev libcurl4-openssl-dev zlib1g-dev libxlsxwriter-dev qtkeychain-qt6-dev libpugixml-dev
  python3-pyftpdlib python3-aiosmtpd python3-dbf python3-dbfread shapelib
  fonts-liberation2 poppler-utils
  lua5.4 fpc fonts-dejavu-core xvfb xauth clang-14 libclang-rt-14-dev clang-format-14
  libreoffice-writer-nogui python3-docx xdg-utils curl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Services installed here must not start on their own: tests start their own instances.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
