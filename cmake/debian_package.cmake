# The Debian package (make deb): CPack's DEB generator, one package for each
# install component. `programs` is the package `zorvik`: the two programs,
# their manual pages, the copyright file and the changelog. Another component
# becomes a package of its own by naming it in CPACK_COMPONENTS_ALL and giving
# it a package name below.
set(DEBIAN_PACKAGE_NAME zorvik)
set(DEBIAN_MAINTAINER "zorvik and fileview maintainers <maintainers@zorvik.example>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(DEBIAN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${DEBIAN_PACKAGE_NAME})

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
  add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  set(installed_changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
else()
  set(installed_changelog ${PROJECT_BINARY_DIR}/debian/changelog)
endif()
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${installed_changelog}
        DESTINATION ${DEBIAN_DOC_DIR} COMPONENT programs)

# CPack installs what is built, and builds nothing: the build is made first
# (make deb, or the tests'), so that packing a test build does not build its
# every test again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${DEBIAN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, with their versions, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${DEBIAN_PACKAGE_NAME})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
# The synopsis, then the long description; CPack indents each line by one
# blank, so the list's lines, given one blank more, are shown as written (a
# last line of the list would lose its own blank).
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "Lithuanian DOS text-mode programs remade for Unix terminals
Two small programs of an 80 x 25 colour PC text screen, with their texts in
Lithuanian (code page 775), re-created to run in today's Unix terminals:

 * zorvik, a demonstration of framed text windows: a title bar, a key bar
   and three numbered windows, the third one typed into;
 * fileview, which counts a text file's lines and its longest line and
   shows the file page by page.

Both run in any Unix terminal of at least 80 x 25 cells.")

include(CPack)
