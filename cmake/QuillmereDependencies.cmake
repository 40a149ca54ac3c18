# Libraries from Debian that the engine builds on.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
find_package(EXPAT REQUIRED)
find_package(ZLIB REQUIRED)
