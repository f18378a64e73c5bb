# Assembles a test program into a TOS-form ROM image based at 0xFC0000 (the
# header and link script of tests/roms), with the list of opcode words its
# code uses. Included by every test folder that runs programs of its own.
#
#   ostra_test_rom(OUTPUTS name source output_dir
#                  [INCLUDE dir...] [DEPENDS file...] [DEFSYM symbol=value...])
#
# appends name.img and name.ops in output_dir to the list variable OUTPUTS.
find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
find_program(M68K_OBJDUMP m68k-linux-gnu-objdump REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(OSTRA_ROM_COMMON ${CMAKE_SOURCE_DIR}/tests/roms)

function(ostra_test_rom _rom_list name source dir)
  cmake_parse_arguments(ROM "" "" "INCLUDE;DEPENDS;DEFSYM" ${ARGN})
  set(flags -I ${OSTRA_ROM_COMMON})
  foreach(inc ${ROM_INCLUDE})
    list(APPEND flags -I ${inc})
  endforeach()
  foreach(sym ${ROM_DEFSYM})
    list(APPEND flags --defsym ${sym})
  endforeach()
  file(MAKE_DIRECTORY ${dir})
  set(out ${dir}/${name})
  add_custom_command(
    OUTPUT ${out}.img ${out}.ops
    COMMAND ${M68K_AS} -m68000 --register-prefix-optional ${flags} -o ${out}.o ${source}
    COMMAND ${M68K_LD} -T ${OSTRA_ROM_COMMON}/rom.ld -o ${out}.elf ${out}.o
    COMMAND ${M68K_OBJCOPY} -O binary ${out}.elf ${out}.img
    COMMAND ${Python3_EXECUTABLE} ${OSTRA_ROM_COMMON}/list_opcodes.py ${M68K_OBJDUMP} ${out}.elf ${out}.ops
    DEPENDS ${source} ${ROM_DEPENDS} ${OSTRA_ROM_COMMON}/rom_header.inc ${OSTRA_ROM_COMMON}/rom.ld
            ${OSTRA_ROM_COMMON}/list_opcodes.py
    COMMENT "Assembling test ROM ${name}"
    VERBATIM)
  set(${_rom_list} ${${_rom_list}} ${out}.img ${out}.ops PARENT_SCOPE)
endfunction()
