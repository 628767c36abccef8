# 32-bit x86 Linux, built with Debian's cross compiler. Programs run
# through the target's own loader and libraries: on the processor itself
# where the host's kernel runs 32-bit x86 programs (an x86-64 host, as a
# user's machine runs them), else under qemu-user, with no qemu library
# prefix ("-L /"): a prefix would also redirect names the program itself
# looks up, "/" among them. qemu-user gives a program's main thread the
# thread-local storage of another thread after a signal handler there, so
# the tests that signal a run beside its reading and writing threads skip
# under it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(KWELD_I686_LOADER /usr/i686-linux-gnu/lib/ld-linux.so.2
    --library-path /usr/i686-linux-gnu/lib)
execute_process(COMMAND ${KWELD_I686_LOADER} --version
                RESULT_VARIABLE KWELD_I686_LOADER_STATUS
                OUTPUT_QUIET ERROR_QUIET)
if(KWELD_I686_LOADER_STATUS EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KWELD_I686_LOADER})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L / ${KWELD_I686_LOADER})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
