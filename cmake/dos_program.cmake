# PELKCONV.COM from the program's sources (PELK_MAIN, PELK_CORE), the DOS
# host layer (PELK_HOST) and the DOS runtime; included by CMakeLists.txt,
# which lists those sources, when cmake/dos.cmake is the toolchain.
set(PELK_DOS_RUNTIME ${PROJECT_SOURCE_DIR}/src/dos_runtime)
set(PELK_DOS_RUNTIME_SOURCES ${PELK_DOS_RUNTIME}/start.cpp
                             ${PELK_DOS_RUNTIME}/string.cpp)

# add_dos_program(TARGET COM_NAME SOURCE...): the .COM program COM_NAME in
# the build directory, from the sources and the runtime, linked by the
# runtime's script into one flat image at 100h.
function(add_dos_program target com_name)
  string(TOLOWER ${com_name} elf_name)
  string(REGEX REPLACE "\\.com$" ".elf" elf_name ${elf_name})
  add_executable(${target} ${ARGN} ${PELK_DOS_RUNTIME_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_include_directories(${target} SYSTEM PRIVATE ${PELK_DOS_RUNTIME}/include)
  target_compile_options(${target} PRIVATE -Os)
  target_link_options(${target} PRIVATE -T ${PELK_DOS_RUNTIME}/com.ld)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${elf_name} SUFFIX ""
    LINK_DEPENDS ${PELK_DOS_RUNTIME}/com.ld)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary -j .text -j .rodata -j .data
            $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${com_name}
    VERBATIM)
endfunction()

add_dos_program(pelkconv_dos PELKCONV.COM ${PELK_MAIN} ${PELK_CORE} ${PELK_HOST})
target_include_directories(pelkconv_dos PRIVATE ${PELK_GENERATED})
target_compile_definitions(pelkconv_dos PRIVATE PELK_DOS)
# Each function's frame size goes to a .su file beside its object, for the
# stack bound below.
target_compile_options(pelkconv_dos PRIVATE -fstack-usage)
# The check that code, data, bss and the deepest stack fit the one 64 KB
# segment; it prints the figures and fails the build when they do not fit.
add_custom_command(TARGET pelkconv_dos POST_BUILD
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/dos_fit_check.sh
          $<TARGET_FILE:pelkconv_dos> ${CMAKE_BINARY_DIR}/PELKCONV.COM
          ${CMAKE_BINARY_DIR}/CMakeFiles/pelkconv_dos.dir
          ${CMAKE_OBJDUMP} ${CMAKE_NM}
  VERBATIM)

# The DOSBox tests' helpers: SCRDUMP.COM reads the screen, HOLDHND.COM runs
# a program with DOS's handle table full.
add_dos_program(screen_dump_dos SCRDUMP.COM tests/dos/screen_dump.cpp)
add_dos_program(hold_handles_dos HOLDHND.COM tests/dos/hold_handles.cpp)
# CONTRACT.COM, the host contract on the DOS host
# (HostContract.dos_under_dosbox).
add_dos_program(host_contract_dos CONTRACT.COM tests/dos/contract_main.cpp
                tests/contract/host_contract.cpp ${PELK_HOST})
target_include_directories(host_contract_dos PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(host_contract_dos PRIVATE PELK_DOS)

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
