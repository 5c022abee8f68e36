# PELKCONV.COM from the program's sources, the DOS host layer and the DOS
# runtime; included by CMakeLists.txt when cmake/dos.cmake is the toolchain.
set(PELK_DOS_RUNTIME ${PROJECT_SOURCE_DIR}/src/dos_runtime)

add_executable(pelkconv_dos
  src/program/main.cpp ${PELK_PROGRAM} ${PELK_CONSOLE} ${PELK_STEPS}
  ${PELK_SUPPORT}
  src/platform/dos.cpp src/platform/dos_console.cpp src/platform/host_reports.cpp
  ${PELK_DOS_RUNTIME}/start.cpp ${PELK_DOS_RUNTIME}/string.cpp)
target_include_directories(pelkconv_dos PRIVATE src ${PELK_GENERATED})
target_compile_definitions(pelkconv_dos PRIVATE PELK_DOS)
target_include_directories(pelkconv_dos SYSTEM PRIVATE ${PELK_DOS_RUNTIME}/include)
# Each function's frame size goes to a .su file beside its object, for the
# stack bound below.
target_compile_options(pelkconv_dos PRIVATE -Os -fstack-usage)
target_link_options(pelkconv_dos PRIVATE -T ${PELK_DOS_RUNTIME}/com.ld)
set_target_properties(pelkconv_dos PROPERTIES
  OUTPUT_NAME pelkconv.elf SUFFIX ""
  LINK_DEPENDS ${PELK_DOS_RUNTIME}/com.ld)

# The image, then the check that code, data, bss and the deepest stack fit
# the one 64 KB segment; the check prints the figures and fails the build
# when they do not fit.
add_custom_command(TARGET pelkconv_dos POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} -O binary -j .text -j .rodata -j .data
          $<TARGET_FILE:pelkconv_dos> ${CMAKE_BINARY_DIR}/PELKCONV.COM
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/dos_fit_check.sh
          $<TARGET_FILE:pelkconv_dos> ${CMAKE_BINARY_DIR}/PELKCONV.COM
          ${CMAKE_BINARY_DIR}/CMakeFiles/pelkconv_dos.dir
          ${CMAKE_OBJDUMP} ${CMAKE_NM}
  VERBATIM)

# SCRDUMP.COM, the DOSBox tests' screen reader: the same runtime and linking.
add_executable(screen_dump_dos
  tests/dos/screen_dump.cpp
  ${PELK_DOS_RUNTIME}/start.cpp ${PELK_DOS_RUNTIME}/string.cpp)
target_include_directories(screen_dump_dos PRIVATE src)
target_include_directories(screen_dump_dos SYSTEM PRIVATE ${PELK_DOS_RUNTIME}/include)
target_compile_options(screen_dump_dos PRIVATE -Os)
target_link_options(screen_dump_dos PRIVATE -T ${PELK_DOS_RUNTIME}/com.ld)
set_target_properties(screen_dump_dos PROPERTIES
  OUTPUT_NAME scrdump.elf SUFFIX ""
  LINK_DEPENDS ${PELK_DOS_RUNTIME}/com.ld)
add_custom_command(TARGET screen_dump_dos POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} -O binary -j .text -j .rodata -j .data
          $<TARGET_FILE:screen_dump_dos> ${CMAKE_BINARY_DIR}/SCRDUMP.COM
  VERBATIM)

# ---- PELKCONV.ZIP: what a DOS user copies to a floppy or a DOSBox folder ----
# PELKCONV.COM and PELKCONV.TXT, the README's opening and its DOS section as
# a DOS text file (CR LF), both under 8.3 names.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/PELKCONV.TXT
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md
          -DOUT=${CMAKE_BINARY_DIR}/PELKCONV.TXT "-DPART=## DOS"
          -P ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/cmake/text_file.cmake
  VERBATIM)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/PELKCONV.ZIP
  COMMAND ${CMAKE_COMMAND} -E rm -f PELKCONV.ZIP
  COMMAND ${CMAKE_COMMAND} -E tar cf PELKCONV.ZIP --format=zip
          PELKCONV.COM PELKCONV.TXT
  DEPENDS pelkconv_dos ${CMAKE_BINARY_DIR}/PELKCONV.TXT
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
add_custom_target(pelkconv_dos_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/PELKCONV.ZIP)
