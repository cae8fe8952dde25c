# Run by CPack once the packages are made (CPACK_POST_BUILD_SCRIPTS, with
# CPACK_PACKAGE_FILES naming them), to finish what CPack leaves as dh_strip
# and the trigger would have it:
#   - CPack gives a package holding a shared library a postinst and a postrm
#     that call ldconfig; the ldconfig trigger (package/triggers) is Debian's
#     way, so the scripts are taken out again;
#   - CPack strips with plain strip, which keeps the compiler's .comment
#     section; it is removed as dh_strip removes it (md5sums follow).
find_program(QN_OBJCOPY objcopy REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(deb MATCHES "_all\\.deb$")
    continue()  # nothing compiled
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  if(deb MATCHES "/libdocmanager[0-9]+_[^/]*\\.deb$")
    foreach(script postinst postrm)
      file(READ "${tree}/DEBIAN/${script}" text)
      if(NOT text MATCHES "^#!/bin/sh\n+set -e\n+if \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n[ \t]+ldconfig\nfi\n*$")
        message(FATAL_ERROR "${deb}: its ${script} does more than call ldconfig:\n${text}")
      endif()
      file(REMOVE "${tree}/DEBIAN/${script}")
    endforeach()
  endif()

  file(STRINGS "${tree}/DEBIAN/md5sums" sums)
  set(fresh "")
  foreach(line IN LISTS sums)
    if(NOT line MATCHES "^[0-9a-f]+  (.+)$")
      message(FATAL_ERROR "${deb}: unexpected md5sums line: ${line}")
    endif()
    set(path "${CMAKE_MATCH_1}")
    file(READ "${tree}/${path}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND ${QN_OBJCOPY} --remove-section=.comment "${tree}/${path}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(MD5 "${tree}/${path}" sum)
    string(APPEND fresh "${sum}  ${path}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${fresh}")

  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
