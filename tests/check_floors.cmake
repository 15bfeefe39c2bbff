cmake_minimum_required(VERSION 3.20)
# The floors of the source tree: our imaging library and the platform layer include nothing of
# the engine above them, and MagickWand is reached only through the library's one header.
set(failed FALSE)

function(check_includes folder allowed)
  file(GLOB files ${SOURCE}/src/${folder}/*.h ${SOURCE}/src/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^#include \"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(NOT included MATCHES "^${allowed}/")
        message(SEND_ERROR "${f} includes ${included}: ${folder}/ may include only ${allowed}/")
      endif()
    endforeach()
  endforeach()
endfunction()

check_includes(imaging/lib imaging/lib)
check_includes(platform platform)

file(GLOB_RECURSE sources ${SOURCE}/src/*.h ${SOURCE}/src/*.cpp ${SOURCE}/tests/*.cpp ${SOURCE}/bench/*.cpp)
foreach(f ${sources})
  file(STRINGS ${f} lines REGEX "^#include <wand/")
  if(lines AND NOT f MATCHES "src/imaging/lib/magick_wand\\.h$")
    message(SEND_ERROR "${f} includes MagickWand directly; include imaging/lib/magick_wand.h")
  endif()
endforeach()
