# The distribution's hardening for the optimised builds, the package's among them, as Debian
# builds its own packages (dpkg-buildflags with hardening=+all): a stack protector for functions
# with arrays or addresses taken, buffer-size checks of the C library's functions
# (_FORTIFY_SOURCE, which needs optimisation), probes against jumping over the stack guard,
# control-flow protection, relocations made read-only and bound at start, and
# position-independent executables for address randomisation. The debug builds of the tests
# (with the sanitizers) go without: the sanitizers check more, and more precisely.
option(TIKOS_HARDENING "Build the optimised configurations with the distribution's hardening" ON)
if(TIKOS_HARDENING)
  set(_tikos_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  set(_tikos_executable "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  foreach(_flag -fstack-protector-strong -fstack-clash-protection -fcf-protection -fPIE
                -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
    add_compile_options($<${_tikos_optimised}:${_flag}>)
  endforeach()
  foreach(_flag -Wl,-z,relro -Wl,-z,now)
    add_link_options($<${_tikos_optimised}:${_flag}>)
  endforeach()
  add_link_options($<$<AND:${_tikos_optimised},${_tikos_executable}>:-pie>)
endif()
