# What the host's system library offers, tested rather than assumed from the
# system's name. Every HAVE_<NAME> below is defined to 1 or 0 for all
# targets; one given on the command line (-DHAVE_RENAMEAT2=0) is not tested,
# so a build can take the way a host without the feature goes.
include(CheckCXXSourceCompiles)
include(CheckCXXSymbolExists)
include(CheckIncludeFileCXX)
include(CheckLibraryExists)

# 64-bit file offsets, sizes and inode numbers on 32-bit hosts too: without
# them, reading a large folder or file fails there.
add_compile_definitions(_FILE_OFFSET_BITS=64)
set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64)

# A rename that refuses to replace: renameat2 with RENAME_NOREPLACE, else
# renameatx_np with RENAME_EXCL; a host with neither renames by a new link.
check_cxx_source_compiles([[
  #include <fcntl.h>
  #include <stdio.h>
  int main() { return renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_NOREPLACE); }
]] HAVE_RENAMEAT2)
check_cxx_source_compiles([[
  #include <fcntl.h>
  #include <stdio.h>
  int main() { return renameatx_np(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_EXCL); }
]] HAVE_RENAMEX_NP)

# Durability and temporary files.
check_cxx_symbol_exists(F_FULLFSYNC "fcntl.h" HAVE_F_FULLFSYNC)
check_cxx_symbol_exists(fdatasync "unistd.h" HAVE_FDATASYNC)
check_cxx_symbol_exists(O_TMPFILE "fcntl.h" HAVE_O_TMPFILE)

# Error numbers that only some systems have.
check_cxx_symbol_exists(ENOMEDIUM "errno.h" HAVE_ENOMEDIUM)
check_cxx_symbol_exists(EMEDIUMTYPE "errno.h" HAVE_EMEDIUMTYPE)
check_cxx_symbol_exists(EREMOTEIO "errno.h" HAVE_EREMOTEIO)
check_cxx_symbol_exists(EUCLEAN "errno.h" HAVE_EUCLEAN)

# Per-thread locales: some systems declare them in a header of their own.
check_include_file_cxx(xlocale.h HAVE_XLOCALE_H)

# For the tests: where forkpty is declared and whether it needs libutil, and
# the mount calls of a tmpfs.
check_include_file_cxx(pty.h HAVE_PTY_H)
check_include_file_cxx(util.h HAVE_UTIL_H)
check_library_exists(util forkpty "" HAVE_LIBUTIL)
check_cxx_symbol_exists(umount2 "sys/mount.h" HAVE_UMOUNT2)

foreach(feature IN ITEMS
        HAVE_RENAMEAT2 HAVE_RENAMEX_NP HAVE_F_FULLFSYNC HAVE_FDATASYNC
        HAVE_O_TMPFILE HAVE_ENOMEDIUM HAVE_EMEDIUMTYPE HAVE_EREMOTEIO
        HAVE_EUCLEAN HAVE_XLOCALE_H HAVE_PTY_H HAVE_UTIL_H HAVE_UMOUNT2)
  if(${feature})
    add_compile_definitions(${feature}=1)
  else()
    add_compile_definitions(${feature}=0)
  endif()
endforeach()
unset(CMAKE_REQUIRED_DEFINITIONS)
