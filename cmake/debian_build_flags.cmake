# The distribution's build flags for a package build (the KWELD_DEB_BUILDFLAGS
# option, which `make package` turns on): what dpkg-buildflags gives for the
# target architecture with every hardening feature, on every target built
# after this point. Source paths in the binary are made relative here, as
# one argument, since the source folder may hold blanks.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/debian_architecture.cmake)

kweld_debian_architecture(KWELD_DEB_ARCH)
find_program(KWELD_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${KWELD_DEB_ARCH}
            "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
            ${KWELD_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  if(kind STREQUAL "LDFLAGS")
    add_link_options(${flags})
  else()
    add_compile_options(${flags})
  endif()
  message(STATUS "Package build ${kind} (${KWELD_DEB_ARCH}): ${flags}")
endforeach()
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
