# Run by cpack after staging the install: the manual pages compressed, and
# the licence and a changelog in /usr/share/doc/zeb, as a Debian package
# keeps them. gzip -9n gives the same bytes on every build.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${stage}/share/doc/${CPACK_PACKAGE_NAME}")

function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endfunction()

file(GLOB_RECURSE pages "${stage}/share/man/man*/*.[0-9]")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()

# The licence in Debian's machine-readable form: its permission text, each
# line indented by one space and an empty line written as " .".
file(READ "${CPACK_RESOURCE_FILE_LICENSE}" licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "${CPACK_RESOURCE_FILE_LICENSE} has no copyright line")
endif()
set(holder "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" permission "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " permission " ${permission}")
file(WRITE "${doc}/copyright"
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${CPACK_PACKAGE_NAME}\n\n"
     "Files: *\n"
     "Copyright: ${holder}\n"
     "License: Expat\n"
     "${permission}\n")

# A changelog of the one version; its date is SOURCE_DATE_EPOCH when set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * ${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION}.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
compress("${doc}/changelog")
