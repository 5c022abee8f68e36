# CPack's step before it packs (CPACK_PRE_BUILD_SCRIPTS): in the staged
# files, the manual page and the changelog are compressed as Debian's
# policy asks (gzip -9n: no name, no time stamp, so the bytes repeat).
find_program(PELK_GZIP gzip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/(man1/pelkconv\\.1|doc/pelkconv/changelog)$")
list(LENGTH staged count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "not one manual page and one changelog under "
                      "${CPACK_TEMPORARY_DIRECTORY}: ${staged}")
endif()
foreach(file IN LISTS staged)
  execute_process(COMMAND ${PELK_GZIP} -9nf "${file}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
