# The Debian packages (make deb): CPack's DEB generator, one package for each
# install component named by add_debian_package below. The component
# `programs` is the package `zorvik`: the two programs and their manual pages.
# The component `development` is the package `libpcconsole-dev`: the
# console's libraries, headers, CMake package and pkg-config file. Every
# package carries the copyright file and the changelog, and is built from the
# one source `zorvik`.
set(DEBIAN_SOURCE_NAME zorvik)
set(DEBIAN_MAINTAINER "zorvik and fileview maintainers <maintainers@zorvik.example>"
    CACHE STRING "The Maintainer field of the Debian packages")

# The copyright file in Debian's machine-readable form, carrying LICENSE (the
# MIT licence, which Debian calls Expat): its holders, then the licence's
# terms, each line indented by one blank, an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "\n$" "" license_text "${license_text}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${license_text}")
set(COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
string(FIND "${license_text}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${license_text}" ${terms_start} -1 license_text)
string(REGEX REPLACE "\n\n" "\n.\n" LICENSE_PARAGRAPHS "${license_text}")
string(REGEX REPLACE "\n" "\n " LICENSE_PARAGRAPHS "${LICENSE_PARAGRAPHS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian_copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)

# The changelog in Debian's form: its entry names the project's version, and
# gets its text and date anew in debian_changelog.in when the version changes.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
if(GZIP_PROGRAM)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
                     COMMAND ${GZIP_PROGRAM} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
                     DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
                     COMMENT "Compressing the changelog" VERBATIM)
  set(installed_changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
else()
  set(installed_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
endif()
add_custom_target(debian_changelog ALL DEPENDS ${installed_changelog})

# add_debian_package(component package section description): the install
# component `component` packed as the Debian package `package`, in the
# archive's `section`; the description's first line is the synopsis.
function(add_debian_package component package section description)
  string(TOUPPER ${component} name)
  set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
  set(CPACK_DEBIAN_${name}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${name}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_COMPONENT_${name}_DESCRIPTION "${description}" PARENT_SCOPE)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${installed_changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

# CPack installs what is built, and builds nothing: the build is made first
# (make deb, or the tests'), so that packing a test build does not build its
# every test again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${DEBIAN_SOURCE_NAME})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${DEBIAN_SOURCE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, with their versions, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The description's lines are indented by CPack, by one blank each, so the
# list's lines, given one blank more, are shown as written (a last line of
# the list would lose its own blank).
add_debian_package(programs zorvik utils "Lithuanian DOS text-mode programs remade for Unix terminals
Two small programs of an 80 x 25 colour PC text screen, with their texts in
Lithuanian (code page 775), re-created to run in today's Unix terminals:

 * zorvik, a demonstration of framed text windows: a title bar, a key bar
   and three numbered windows, the third one typed into;
 * fileview, which counts a text file's lines and its longest line and
   shows the file page by page.

Both run in any Unix terminal of at least 80 x 25 cells.")
add_debian_package(development libpcconsole-dev libdevel "PC text console for Unix terminals: development files
The 80 x 25 colour text console of a PC (windows, the cursor, attributes,
code page 775, the PC keyboard with its scan codes, line input, the break
and run-time errors) on every common Unix terminal, restored on every way
out: a library for programs brought over from DOS text mode.

This package holds the static libraries, the headers under
/usr/include/pcconsole, the CMake package (find_package(pcconsole)) and the
pkg-config file (pcconsole.pc).")

include(CPack)
