# The Debian name of the architecture being built for (amd64, arm64, armhf,
# i386, ...): dpkg-architecture's answer for the compiler's target triplet,
# else a guess from CMAKE_SYSTEM_PROCESSOR.
include_guard(GLOBAL)

function(kweld_debian_architecture out)
  set(arch "")
  find_program(KWELD_DPKG_ARCHITECTURE dpkg-architecture)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE triplet OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE failed)
  if(KWELD_DPKG_ARCHITECTURE AND NOT failed AND triplet)
    execute_process(COMMAND ${KWELD_DPKG_ARCHITECTURE} -t ${triplet}
                            -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(arch "")
    endif()
  endif()
  if(NOT arch)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
      set(arch amd64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      set(arch arm64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
      set(arch armhf)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
      set(arch i386)
    else()
      set(arch ${CMAKE_SYSTEM_PROCESSOR})
    endif()
  endif()
  set(${out} ${arch} PARENT_SCOPE)
endfunction()
