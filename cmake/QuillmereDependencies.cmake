# Libraries from Debian that the engine builds on.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_package(EXPAT REQUIRED)
find_package(ZLIB REQUIRED)
# zlib's minizip reads and writes zip entries raw, so untouched parts are copied as they are.
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
# Fixture workbooks for tests, benchmarks and the bundled samples.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
