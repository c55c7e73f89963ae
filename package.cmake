# The Debian package of the installed files (`cpack -G DEB` in a build
# tree). paratext and basetext need nothing but the C and C++ run-time
# libraries, tablecat SQLite's, libpq's, libxlsxwriter's, zstd's and snappy's too; dpkg-shlibdeps names the packages and
# versions they were linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME paratext-basetext)
set(CPACK_PACKAGE_VENDOR "paratext and basetext developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "export .DB and dBase tables to csv, JSON lines and comma-delimited text")
# The long description, wrapped as a control file wants it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Three command-line converters of database tables."
  ""
  "paratext exports a .DB table, with its .PX primary index when keyed;"
  "basetext exports a dBase III+ .DBF table. Both write every record as one"
  "comma-delimited line of a text file named after the table, as the DOS"
  "programs they stand in for did, and take DOS-style names."
  ""
  "tablecat reads both formats by host path, read-only, and writes csv, tsv,"
  "JSON lines or the DOS text, decoded to UTF-8, several tables at once.")
set(PACKAGE_MAINTAINER "paratext and basetext developers <developers@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/package")
include(CPack)
