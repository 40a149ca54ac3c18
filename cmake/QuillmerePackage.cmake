# The Debian package, built with `cpack` from a release build (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR Dunmarrow)
set(CPACK_PACKAGE_CONTACT "Dunmarrow <quillmere@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "round the numbers in spreadsheet workbooks to significant digits")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillmere rounds the numbers in spreadsheet workbooks to a chosen number of
significant digits, in place, many workbooks in one go. It rounds an entire
workbook, the active sheet only, or a block of cells marked with the mouse,
and changes nothing in the files but the rounded cells.

It reads and writes Office Open XML workbooks (.xlsx, .xlsm, .xltx, .xltm)
itself; other spreadsheet formats are opened through LibreOffice when it is
installed. A command, quillmere round, does the same without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${QUILLMERE_DEBIAN_REVISION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Dunmarrow <quillmere@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLMERE_HOME_PAGE}")
# The libraries the program links come from dpkg-shlibdeps, run on the program and its
# windows' library (QuillmerePackageDepends.cmake.in), not on the LibreOffice plugin; what the program
# loads at run time is named here: the fonts of its windows, Qt's picture readers (the
# hand cursor, the start-up picture) and Qt's display plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-image-formats-plugins, qt6-qpa-plugins")
set(QUILLMERE_PACKAGED_PROGRAM "${CMAKE_BINARY_DIR}/bin/quillmere")
set(QUILLMERE_PACKAGED_WINDOWS "${CMAKE_BINARY_DIR}/bin/quillmere_windows.so")
configure_file("${CMAKE_CURRENT_LIST_DIR}/QuillmerePackageDepends.cmake.in"
               "${CMAKE_BINARY_DIR}/QuillmerePackageDepends.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/QuillmerePackageDepends.cmake")
# Workbooks in the older formats need a spreadsheet application, which not everyone wants.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc-nogui | libreoffice-calc")

include(CPack)
