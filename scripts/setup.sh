#!/usr/bin/env bash
# Installs everything Skerrow Notes needs to build, run and test on Debian 12.
# Idempotent: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins
  qt6-webengine-dev
  qcoro-qt6-dev libssl-dev qtkeychain-qt6-dev libboost-json1.81-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libgumbo-dev libquazip1-qt6-dev libpoppler-qt6-dev
  gnome-keyring dbus dbus-x11 libsecret-1-0
  python3 xvfb xauth fonts-noto-cjk poppler-utils
  fonts-dejavu-core xdotool xclip fonts-noto-color-emoji desktop-file-utils
  fonts-symbola   # the outline emoji face of the vector PDF: the colour one draws nothing there
  at-spi2-core python3-gi gir1.2-atspi-2.0 python3-pil
  apache2-bin apache2-utils rclone openssl
  wrk libsecret-tools
  gdb   # the stack of a program a walk saw crash, read from its core
  python3-docx libreoffice-writer-nogui   # readers of the Word export in tests and walks
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The formula typesetter's scripts come from npm at build time (web/package-lock.json).
if ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends nodejs npm
fi
