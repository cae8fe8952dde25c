# The Debian packages, made by CPack from the install components:
#   libdocmanager1     runtime: libdocmanager.so.1 and the in-process server
#   libdocmanager-dev  the headers, the CMake package, docmanager.pc and the
#                      libdocmanager.so link
#   docmanager-tools   docmanager-check, -script, -typelib, -register, -demo
# Each carries its copyright and changelog; dpkg-shlibdeps computes what each
# depends on. scripts/package builds them and checks them with lintian.
# Who answers for the packages and who holds the copyright are the
# distributor's to say: the defaults name the project itself.
set(QN_PACKAGE_MAINTAINER "Document manager developers <docmanager@example.org>"
    CACHE STRING "Maintainer field of the Debian packages (Name <address>)")
set(QN_PACKAGE_COPYRIGHT "2026 The document manager developers"
    CACHE STRING "Copyright line of the packages' copyright file (years and holder)")
if(NOT QN_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<> ]+>$")
  message(FATAL_ERROR "QN_PACKAGE_MAINTAINER must read \"Name <address>\", not \"${QN_PACKAGE_MAINTAINER}\"")
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)

# A native package: the changelog is changelog.gz, compressed without a
# timestamp so that the same tree gives the same package.
find_program(QN_GZIP gzip REQUIRED)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/changelog qn_latest_entry LIMIT_COUNT 1)
if(NOT qn_latest_entry MATCHES "^docmanager \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "package/changelog: its latest entry must be for ${PROJECT_VERSION}")
endif()
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${QN_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/changelog > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
set(qn_compressed ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
# The tools' manual pages, compressed the same way.
file(GLOB qn_man_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/*.1)
set(qn_man_compressed)
foreach(page ${qn_man_pages})
  get_filename_component(page_name ${page} NAME)
  set(versioned ${CMAKE_CURRENT_BINARY_DIR}/man/${page_name})
  configure_file(${page} ${versioned} @ONLY)
  set(out ${versioned}.gz)
  add_custom_command(OUTPUT ${out} COMMAND ${QN_GZIP} -9nc ${versioned} > ${out} DEPENDS ${versioned})
  list(APPEND qn_man_compressed ${out})
endforeach()
add_custom_target(qn_compressed_docs ALL DEPENDS ${qn_compressed} ${qn_man_compressed})
add_dependencies(qn_installed qn_compressed_docs)
install(FILES ${qn_man_compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

set(qn_deb_runtime libdocmanager${PROJECT_VERSION_MAJOR})
set(qn_deb_dev libdocmanager-dev)
set(qn_deb_tools docmanager-tools)
foreach(component runtime dev tools)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${qn_deb_${component}} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME docmanager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${qn_deb_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)

# The ldconfig trigger (CPack's maintainer scripts call ldconfig as well).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "document manager component for host applications
The document manager lets the user of an engineering host application
browse, choose and manage the documents of a workgroup in a modal Qt
window, and hands every command back to the host as an event carrying an
XML message.

This package holds the C++ library libdocmanager and the in-process server
QN380DocumentManager, which hosts written in C or other languages load.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${qn_deb_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The headers and the tools go with exactly this build.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${qn_deb_runtime} (= ${PROJECT_VERSION}), libpugixml-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "document manager component for host applications - development files
The document manager lets the user of an engineering host application
browse, choose and manage the documents of a workgroup.

This package holds the headers of the C++ API and of the binary interface,
the CMake package DocManager and the pkg-config file docmanager.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${qn_deb_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${qn_deb_runtime} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "document manager component for host applications - tools
The document manager lets the user of an engineering host application
browse, choose and manage the documents of a workgroup.

This package holds the tools for host authors: docmanager-check (what the
component reads from a workgroup message), docmanager-script (plays a whole
session from a scenario), docmanager-typelib and docmanager-register (the
in-process server's type library and registration) and docmanager-demo (a
host over a SQLite store).")

include(CPack)
