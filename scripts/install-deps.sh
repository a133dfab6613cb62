#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need.
# Idempotent: when every package is present it does nothing; otherwise it runs
# apt-get update once and installs what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config ccache mold
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # formatting, calendars and zones, text
  libfmt-dev libhowardhinnant-date-dev tzdata libre2-dev libicu-dev
  # Boost: headers (Describe for the store's records), stack traces, JSON
  libboost1.81-dev libboost-stacktrace1.81-dev libboost-json1.81-dev
  # crypto, event files
  libssl-dev libsqlite3-dev zlib1g-dev
  # image codecs
  libjpeg-dev libpng-dev libgif-dev libtiff-dev
  # reference data and the web server's store: MariaDB client library and the server the
  # tests start (with its time-zone tool), ISO country codes
  libmariadb-dev mariadb-server iso-codes
  # clients of the online services; the openssl tool decrypts in the payment client's test,
  # curl is the client of the web handlers' tests
  libcurl4-openssl-dev openssl curl
  # the CPU profiler of the web server's profiling pages and its pprof reader
  libgoogle-perftools-dev google-perftools
  # nested parallel work (the formula evaluation's task pool)
  libtbb-dev
  # XML (the older stored form of user-defined fields)
  libpugixml-dev
  # HTML fragments of the sanitiser, zip archives of the translations; the
  # headless browser in which the sanitiser's test loads its output
  libgumbo-dev libminizip-dev chromium
  # the event server's window (GLFW, OpenGL, Dear ImGui, its font) and the
  # virtual display its test runs under
  libglfw3-dev libgl-dev libimgui-dev libstb-dev fonts-dejavu-core libx11-dev xvfb xauth
  # the PDF library's tests check written files with the tools that readers resemble
  qpdf poppler-utils mupdf-tools
  # the PDF writer's benchmark draws the same pages through cairo
  libcairo2-dev
  # the PDF library's composite fonts (FreeType reads them, HarfBuzz subsets
  # them); their tests use Debian's fonts, fontTools and the Unicode data
  libfreetype-dev libharfbuzz-dev fonts-liberation2 fonts-urw-base35 python3-fonttools unicode-data
  # the PDF reader's benchmark opens the same files through qpdf's library
  libqpdf-dev
  # pictures into PDF images: the hash of the process-wide image cache; the image tests make
  # their TIFF, JPEG and PNG fixtures with ImageMagick and tiffcp
  libxxhash-dev imagemagick libtiff-tools
  # barcodes (EAN) and QR codes of the layout; their tests scan the printed
  # codes back, and find ArUco markers with OpenCV, whose dictionary the
  # marker table was made from
  libzint-dev libqrencode-dev zbar-tools python3-opencv
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
