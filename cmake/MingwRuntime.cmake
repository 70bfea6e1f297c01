# mingw_runtime_dlls(<variable>): the MinGW-w64 runtime DLLs that the cross compiler's programs
# need (C++ library, GCC support, POSIX threads), as full paths, found where the compiler looks.
function(mingw_runtime_dlls variable)
  set(paths)
  foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "MinGW runtime ${runtime} not found")
    endif()
    file(REAL_PATH "${path}" path)
    list(APPEND paths "${path}")
  endforeach()
  set(${variable} ${paths} PARENT_SCOPE)
endfunction()
