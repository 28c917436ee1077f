# Makes the package's copy of one program, run while building (cmake -P):
#   -DIN=<built program> -DOUT=<packaged program> -DDEBUG=<debug file> -DOBJCOPY=<objcopy>
#   and for the program that carries its signature:
#   -DSIGN_TOOL=<tikos-sign> -DKEY=<secret key file> -DVERSION=<version text>
#   -DPUBLIC_KEY=<64 hex digits> or -DPUBLIC_KEY_FILE=<file holding them>
#
# The debug information goes into DEBUG, which the packaged program names (.gnu_debuglink), and
# the program keeps only what it runs with. The signature trailer is the file's last bytes, so a
# stripped copy of a signed build has lost it (and a copy that had not would sign the old
# trailer along): the stripped file is signed anew and checked against the public key before it
# takes OUT's place.
cmake_minimum_required(VERSION 3.21)

function(_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "${cmd} failed (${rc}): ${out}")
  endif()
endfunction()

set(tmp "${OUT}.tmp")
get_filename_component(debug_dir "${DEBUG}" DIRECTORY)
get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${debug_dir}" "${out_dir}")
_run("${OBJCOPY}" --only-keep-debug --compress-debug-sections "${IN}" "${DEBUG}")
_run("${OBJCOPY}" --strip-all --remove-section=.comment "--add-gnu-debuglink=${DEBUG}" "${IN}"
     "${tmp}")

file(SIZE "${tmp}" size)
if(size GREATER 8)
  math(EXPR tail "${size} - 8")
  file(READ "${tmp}" magic OFFSET ${tail} LIMIT 8)
  if(magic STREQUAL "TIKOSIG2")
    message(FATAL_ERROR "${tmp} still ends in the signature of the unstripped build")
  endif()
endif()

if(SIGN_TOOL)
  _run("${SIGN_TOOL}" sign "${KEY}" "${tmp}" "${VERSION}")
  if(NOT PUBLIC_KEY)
    file(READ "${PUBLIC_KEY_FILE}" PUBLIC_KEY)
    string(STRIP "${PUBLIC_KEY}" PUBLIC_KEY)
  endif()
  _run("${SIGN_TOOL}" verify "${PUBLIC_KEY}" "${tmp}")
endif()
file(RENAME "${tmp}" "${OUT}")
