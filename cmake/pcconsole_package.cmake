# The console as an installed library, `pcconsole`: its libraries, its public
# headers under include/pcconsole/, a CMake package (find_package(pcconsole)
# gives pcconsole::console, pcconsole::paint and pcconsole::testing) and a
# pkg-config file. Every rule here is of the install component `development`.
#
# The libraries are static unless BUILD_SHARED_LIBS is on. Installed headers
# include one another by their bare names, which the compiler looks up beside
# the including header first: so a user writes <pcconsole/console.h> and the
# console's own "text.h" is found in include/pcconsole/ whatever else is on
# the include path.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PCCONSOLE_LIBRARIES pc terminal console paint)
set(PCCONSOLE_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/pcconsole)
set(PCCONSOLE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pcconsole)

# Installed names that cannot clash with other libraries' (libpc, libpaint),
# the console itself as libpcconsole.
set_target_properties(console PROPERTIES OUTPUT_NAME pcconsole)
foreach(library pc terminal paint)
  set_target_properties(${library} PROPERTIES OUTPUT_NAME pcconsole-${library})
endforeach()
set_target_properties(console_testing PROPERTIES EXPORT_NAME testing)
# The headers need C++20 (consteval texts): so does every program using them.
target_compile_features(pc INTERFACE cxx_std_20)
foreach(library ${PCCONSOLE_LIBRARIES})
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # Shared, each library finds the others beside itself once installed.
  set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                                              INSTALL_RPATH "$ORIGIN")
endforeach()
if(BUILD_SHARED_LIBS)
  set_target_properties(zorvik fileview PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

install(TARGETS ${PCCONSOLE_LIBRARIES} console_testing EXPORT pcconsole-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The public headers: every header at the top of pc/, console/ and paint/
# (detail/ folders hold the libraries' own), and of the terminal only the port
# a test or another transport puts under the console.
file(GLOB PCCONSOLE_HEADERS CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/pc/*.h ${PROJECT_SOURCE_DIR}/console/*.h ${PROJECT_SOURCE_DIR}/paint/*.h)
install(FILES ${PCCONSOLE_HEADERS} ${PROJECT_SOURCE_DIR}/terminal/terminal_port.h
        DESTINATION ${PCCONSOLE_INCLUDE_DIR} COMPONENT development)

install(EXPORT pcconsole-targets NAMESPACE pcconsole:: FILE pcconsoleTargets.cmake
        DESTINATION ${PCCONSOLE_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/pcconsoleConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/pcconsoleConfig.cmake INSTALL_DESTINATION ${PCCONSOLE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pcconsoleConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pcconsoleConfig.cmake ${PROJECT_BINARY_DIR}/pcconsoleConfigVersion.cmake
        DESTINATION ${PCCONSOLE_CMAKE_DIR} COMPONENT development)

# pkg-config: one file for the whole library, painting and the scripted
# terminal (a header alone) included. Every library is listed, in link order,
# so that the same line links the static and the shared build; the prefix is
# found from the file's own place, so that an installed tree can be moved.
set(PCCONSOLE_SYSTEM_LIBS "")
if(REALTIME_LIBRARY)
  set(PCCONSOLE_SYSTEM_LIBS "-lrt")
endif()
file(RELATIVE_PATH PCCONSOLE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" PCCONSOLE_PC_TO_PREFIX "${PCCONSOLE_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/pcconsole.pc.in ${PROJECT_BINARY_DIR}/pcconsole.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pcconsole.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
