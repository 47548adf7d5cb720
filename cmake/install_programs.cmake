# What `cmake --install` (make install, make deb) puts in place for users: the
# two programs and their manual pages, in the install component `programs`.
include(GNUInstallDirs)
install(TARGETS zorvik fileview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

# The manual pages are installed compressed, as man reads them and as a
# Debian package must hold them (gzip -9n: the best compression and no time
# stamp, so the same page always gives the same bytes). Where there is no
# gzip they are installed as they are.
find_program(GZIP_PROGRAM gzip)
set(manual_pages zorvik.1 fileview.1)
foreach(page IN LISTS manual_pages)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  if(GZIP_PROGRAM)
    set(copy ${PROJECT_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${copy}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
                       COMMAND ${GZIP_PROGRAM} -9nf ${copy}
                       DEPENDS ${source}
                       COMMENT "Compressing the manual page ${page}" VERBATIM)
    list(APPEND installed_pages ${copy}.gz)
  else()
    list(APPEND installed_pages ${source})
  endif()
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${installed_pages})
install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
