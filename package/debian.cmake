# The Debian packages, made by CPack from the install components:
#   libdocmanager1       runtime: libdocmanager.so.1 and the in-process server
#                        (LIBDIR/docmanager1/, so that a libdocmanager2 can
#                        be installed beside it)
#   libdocmanager-dev    the headers, the CMake package, docmanager.pc, the
#                        libdocmanager.so link and the host author's guides
#   docmanager-tools     docmanager-check, -script, -typelib, -register, -demo
#   python3-docmanager   the Python host module (for every architecture)
# Each carries its copyright and changelog; dpkg-shlibdeps computes what the
# binaries depend on, and what they load without linking it (Qt's SVG
# plugins, which draw every icon, and its platform plugins, which open the
# window) is named here. The libraries and their development files are
# Multi-Arch: same, the tools and the Python module Multi-Arch: foreign.
# scripts/package builds them with Debian's hardening flags and checks them
# with lintian.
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
set(qn_deb_python python3-docmanager)
foreach(component runtime dev tools python)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${qn_deb_${component}} COMPONENT ${component})
endforeach()
# The host author's guides, with the development files and with the Python
# module (a Python host needs no development files).
foreach(component dev python)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/HOST-GUIDE.md ${PROJECT_SOURCE_DIR}/docs/BINARY.md
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${qn_deb_${component}} COMPONENT ${component})
endforeach()

# The symbols file: every symbol the library exports, with the version that
# brought it in, so that a host built against this version depends on
# "at least the version that has what it uses". The versions are those of
# package/libdocmanager1.symbols; symbols it does not list yet take this
# version (copy the generated file over it at a release).
find_program(QN_DPKG_GENSYMBOLS dpkg-gensymbols)
set(qn_runtime_control ${CMAKE_CURRENT_SOURCE_DIR}/triggers)
if(QN_DPKG_GENSYMBOLS)
  set(qn_symbols ${CMAKE_CURRENT_BINARY_DIR}/debian-symbols/symbols)
  add_custom_command(OUTPUT ${qn_symbols}
    COMMAND ${QN_DPKG_GENSYMBOLS} -q -p${qn_deb_runtime} -v${PROJECT_VERSION} -e$<TARGET_FILE:docmanager>
            -I${CMAKE_CURRENT_SOURCE_DIR}/${qn_deb_runtime}.symbols -O${qn_symbols} -c1
    DEPENDS docmanager ${CMAKE_CURRENT_SOURCE_DIR}/${qn_deb_runtime}.symbols
    VERBATIM)
  add_custom_target(qn_debian_symbols DEPENDS ${qn_symbols})
  add_dependencies(qn_installed qn_debian_symbols)
  list(APPEND qn_runtime_control ${qn_symbols})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME docmanager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A host built against 1.0.0 runs with any later 1.x (the symbols file says
# which version each symbol needs).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/deb-post-build.cmake)

# CPack (3.25) writes no Multi-Arch field: it goes on the line of Source,
# which every package names anyway. scripts/package checks that it is there.
set(qn_multiarch_same "docmanager\nMulti-Arch: same")
set(qn_multiarch_foreign "docmanager\nMulti-Arch: foreign")

# What the window loads without linking it: the SVG plugins (every icon)
# and the platform plugins (the X11 and offscreen windows). Qt's libraries
# depend on the Qt they were built with, so no version of ours is needed
# beyond the one built against.
set(qn_qt_version ${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${qn_deb_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SOURCE "${qn_multiarch_same}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libqt6svg6 (>= ${qn_qt_version}), qt6-qpa-plugins (>= ${qn_qt_version})")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "qt6-wayland")

# The ldconfig trigger (CPack's maintainer scripts call ldconfig as well)
# and the symbols file.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${qn_runtime_control})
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
set(CPACK_DEBIAN_DEV_PACKAGE_SOURCE "${qn_multiarch_same}")
# The headers and the tools go with exactly this build.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${qn_deb_runtime} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "document manager component for host applications - development files
The document manager lets the user of an engineering host application
browse, choose and manage the documents of a workgroup.

This package holds the headers of the C++ API and of the binary interface,
the CMake package DocManager, the pkg-config file docmanager, and the host
author's guides: the messages, the keys of rows and Look-in entries, the call
order, the threading rules, and the binary interface.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${qn_deb_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SOURCE "${qn_multiarch_foreign}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${qn_deb_runtime} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "document manager component for host applications - tools
The document manager lets the user of an engineering host application
browse, choose and manage the documents of a workgroup.

This package holds the tools for host authors: docmanager-check (what the
component reads from a workgroup message), docmanager-script (plays a whole
session from a scenario), docmanager-typelib and docmanager-register (the
in-process server's type library and registration) and docmanager-demo (a
host over a SQLite store).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${qn_deb_python})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SOURCE "${qn_multiarch_foreign}")
# The server it loads; any 1.x serves it.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.9), ${qn_deb_runtime} (>= ${PROJECT_VERSION})")
# Byte-compiled when installed, cleaned when removed (py3compile, py3clean).
set(qn_python_package_dir /usr/${QN_INSTALL_PYTHONDIR}/docmanager)
foreach(script postinst prerm)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${qn_deb_python}/${script}.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${qn_deb_python}/${script} @ONLY)
  list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/${qn_deb_python}/${script})
endforeach()
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "document manager component for host applications - Python module
The document manager lets the user of an engineering host application
browse, choose and manage the documents of a workgroup.

This package holds the Python module docmanager, a host of the in-process
server written with ctypes: the manager, its events, the XML documents, the
test user that plays the user in a host's own tests, and the registry.")

include(CPack)
