#!/usr/bin/env bash
# The one list of Debian packages that building, running and testing Varnel needs.
# Idempotent: installs only what is missing (as root, after one `apt-get update`),
# otherwise prints the command to run. Also makes the locales the tests switch to.
set -euo pipefail

PACKAGES=(
  # build (lld links the large test programs quicker than the default linker)
  build-essential cmake ninja-build pkg-config lld
  # libraries
  qt6-base-dev qt6-qpa-plugins libicu-dev nettle-dev zlib1g-dev libpcre2-dev
  # Qt's Wayland platform plugin: the program runs natively on Wayland desktops
  qt6-wayland
  libfreetype-dev libglib2.0-dev shared-mime-info libx11-dev libxext-dev
  libopencc-dev libopencc-data libcurl4-openssl-dev
  # Qt's own dialog texts in the user's language
  qt6-translations-l10n
  # sounds of previewed rows (Qt Multimedia and a GStreamer decoder set)
  qt6-multimedia-dev gstreamer1.0-plugins-good
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # exiftool reads shortcut files to cross-check ours
  libimage-exiftool-perl
  # test helpers: iconv (libc-bin), the locale tools, digest tools to cross-check,
  # xdg-user-dir to read the user folder file as the desktop does; gio and
  # update-desktop-database to see which application a desktop opens a type with
  libc-bin locales coreutils rhash attr xdg-user-dirs libglib2.0-bin desktop-file-utils
  # a font and fontconfig's fc-scan to cross-check font face names
  fonts-dejavu-core fontconfig
  # an X server for the main window's screenshot, and a font with Chinese characters
  xvfb xauth fonts-wqy-zenhei
  # a Wayland compositor that runs headless, to start the program on Wayland
  weston
  # Debian's rename(1), the peer of the rename benchmark
  rename
  # the curl tool, the peer of the download benchmark
  curl
  # ICU's uconv, the peer of the pinyin benchmark
  icu-devtools
  # the include order check
  python3
  # the format check: clang-format 14 formats the C++ files as the project's .clang-format says
  clang-format
  # independent tag readers and writers to cross-check the MP3 tags, and ffmpeg,
  # which reads them as a player and decodes the audio around them
  python3-mutagen id3v2 ffmpeg
  # the file systems users keep files on, mounted by the tests as root: an exFAT
  # card, an NTFS drive, a FAT32 stick, a FUSE passthrough standing for a share
  # (and losetup)
  exfat-fuse exfatprogs ntfs-3g fusefat dosfstools bindfs mount
  # the tests' own FUSE file system that drops what was not synced at a power cut
  # (built against libfuse 3; fuse3 brings its mount helper)
  libfuse3-dev fuse3
  # more places users keep files, mounted by the tests as root: an SSH share to an
  # sshd the test starts, a cloud drive through rclone mount of a local folder, and
  # a live stick's overlay whose lower layer is a squashfs image
  sshfs openssh-server rclone squashfs-tools
  # loop-device file systems whose device number may move at a remount (btrfs)
  # and whose inode numbers last (xfs), for the tests of undo after a remount
  btrfs-progs xfsprogs
  # pdfinfo, pdftotext and pdftoppm read back the printed list report
  poppler-utils
  # libmagic's file(1) and uchardet judge text files' encodings, to cross-check ours
  file uchardet
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# A comma-decimal locale: the tests check that numbers never go through the C locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: could not make de_DE.UTF-8" >&2
  else
    echo "note: de_DE.UTF-8 is missing; run: sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
  fi
fi
