#!/usr/bin/env bash
# Installs the Debian packages Corvalle needs to build, test and run.
# Idempotent and non-interactive; prints nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config libcurl4-openssl-dev ca-certificates
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libgtest-dev libgmock-dev
  libbenchmark-dev xvfb xauth xdotool x11-utils fonts-ipafont-gothic python3
  libexpat1-dev nlohmann-json3-dev libexpected-dev libxml2-dev libssl-dev libglib2.0-dev
  # posting to people's networks: secrets in the desktop's keyring, graphemes; and for its tests a
  # private keyring, a real Mastodon client and the node.js that runs the reference Bluesky server
  libsecret-1-dev libicu-dev gnome-keyring dbus python3-mastodon nodejs
  clang libclang-rt-14-dev imagemagick dpkg-dev file
  help2man lintian appstream desktop-file-utils bash-completion systemd
  # the window's tests: the Japanese fonts of a Japanese desktop, a window manager, the
  # clipboard read back, fontconfig's header to tell which font is in use
  fonts-noto-cjk fonts-vlgothic fonts-takao-gothic openbox xclip libfontconfig-dev
  # a clock moved on for one process, for runs that must see a later time
  faketime
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm comes with some builds of nodejs (NodeSource's); Debian's own is a package of its own.
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
