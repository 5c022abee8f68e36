# PELKCONV.COM from the program's sources, the DOS host layer and the DOS
# runtime; included by CMakeLists.txt when cmake/dos.cmake is the toolchain.
set(PELK_DOS_RUNTIME ${PROJECT_SOURCE_DIR}/src/dos_runtime)

add_executable(pelkconv_dos
  src/program/main.cpp ${PELK_PROGRAM} ${PELK_CONSOLE} ${PELK_STEPS}
  ${PELK_SUPPORT}
  src/platform/dos.cpp src/platform/dos_console.cpp src/platform/host_reports.cpp
  ${PELK_DOS_RUNTIME}/start.cpp ${PELK_DOS_RUNTIME}/string.cpp)
target_include_directories(pelkconv_dos PRIVATE src)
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

# CONTRACT.COM, the host contract on the DOS host (HostContract.dos_under_dosbox).
add_executable(host_contract_dos
  tests/dos/contract_main.cpp tests/contract/host_contract.cpp
  src/platform/dos.cpp src/platform/dos_console.cpp src/platform/host_reports.cpp
  ${PELK_DOS_RUNTIME}/start.cpp ${PELK_DOS_RUNTIME}/string.cpp)
target_include_directories(host_contract_dos PRIVATE src tests)
target_compile_definitions(host_contract_dos PRIVATE PELK_DOS)
target_include_directories(host_contract_dos SYSTEM PRIVATE ${PELK_DOS_RUNTIME}/include)
target_compile_options(host_contract_dos PRIVATE -Os)
target_link_options(host_contract_dos PRIVATE -T ${PELK_DOS_RUNTIME}/com.ld)
set_target_properties(host_contract_dos PROPERTIES
  OUTPUT_NAME contract.elf SUFFIX ""
  LINK_DEPENDS ${PELK_DOS_RUNTIME}/com.ld)
add_custom_command(TARGET host_contract_dos POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} -O binary -j .text -j .rodata -j .data
          $<TARGET_FILE:host_contract_dos> ${CMAKE_BINARY_DIR}/CONTRACT.COM
  VERBATIM)
