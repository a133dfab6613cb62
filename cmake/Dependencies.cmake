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
# The PDF library's fonts: FreeType reads them, HarfBuzz cuts them down.
find_package(Freetype REQUIRED)
pkg_check_modules(HARFBUZZ_SUBSET REQUIRED IMPORTED_TARGET harfbuzz-subset)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
find_package(TIFF REQUIRED)
# The key of the process-wide cache of pictures converted for PDF files.
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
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
# The event server's window: GLFW and OpenGL under Dear ImGui. Debian ships
# ImGui as a static library with its GLFW and OpenGL backends inside; its
# font rasteriser is the shared stb library.
find_package(glfw3 REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)
find_library(OMNIX_IMGUI_LIBRARY imgui REQUIRED)
find_path(OMNIX_IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(OMNIX_STB_LIBRARY stb REQUIRED)
add_library(OmnixImGui::ImGui STATIC IMPORTED)
set_target_properties(OmnixImGui::ImGui PROPERTIES
  IMPORTED_LOCATION ${OMNIX_IMGUI_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${OMNIX_IMGUI_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES "${OMNIX_STB_LIBRARY};glfw;OpenGL::GL;m")
# The window test runs the server under a virtual X display.
find_program(OMNIX_XVFB_RUN xvfb-run)
find_package(X11 REQUIRED)
# The HTML sanitiser parses fragments with gumbo; the translations are packed
# into zip archives with minizip.
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
