#!/usr/bin/env bash
# Installs what building, running and testing Tikoš needs on Debian 12. Safe to run again:
# it asks apt only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsodium-dev libfontconfig-dev
  libcanberra-dev libcanberra-pulse sound-theme-freedesktop
  libgtest-dev clang-format clang-tidy
  xvfb xauth icewm xdotool x11-utils x11-xserver-utils imagemagick faketime shellcheck
  fonts-liberation fonts-dejavu-core fonts-wine qt6-translations-l10n
  python3 python3-pyatspi at-spi2-core
  dpkg-dev libx11-dev
  libxcb1-dev dbus python3-dbus python3-gi weston xwayland qt6-wayland desktop-file-utils
  libpulse-dev pulseaudio pulseaudio-utils dbus-daemon
  libsystemd-dev
  xfwm4 xfce4-panel xfce4-notifyd xfconf openbox tint2 dunst
  marco mate-settings-daemon-common
  appstream systemd man-db lintian
  # What the screen reader says of the program (tests/e2e/orca_test.sh).
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng
  # The package under a real systemd (TIKOS_SYSTEMD_TEST=1): a Debian root booted in a container.
  debootstrap systemd-container
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
