# Outside libraries, all from Debian packages (scripts/install-deps.sh).

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(fmt REQUIRED)
find_package(date REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS stacktrace_backtrace json)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
find_package(TIFF REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
# Nested parallel work of the formula evaluation (task groups, isolation).
find_package(TBB REQUIRED)
# The older XML form of the event's user-defined fields.
find_package(pugixml REQUIRED)
# The compressed copy of an event file, uploaded event files (zlib streams)
# and rotated log files (gzip).
find_package(ZLIB REQUIRED)
include(GoogleTest)
