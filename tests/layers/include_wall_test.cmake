# The include wall on a small tree of its own (made under WORK), built with the project's
# own roots and wall (scripts/include_roots.cmake) by each generator at hand: every way a
# compile can open a header past its roots is refused by name, with the file that includes
# it and why; a tree whose includes are spelled from the roots of linked libraries passes.
#
#     cmake -DMODULE=<scripts/include_roots.cmake> -DWORK=<scratch folder> [-DCXX=<compiler>]
#           -P include_wall_test.cmake
set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})

# Three libraries, each with a root of its own: low; the text view, which links low; the
# frame, which links the view.
file(WRITE ${tree}/low/low.h "#pragma once\nint low();\n")
file(WRITE ${tree}/low/low.cpp "#include \"low/low.h\"\nint low() { return 1; }\n")
file(WRITE ${tree}/client/text_view/wheel_steps.h "#pragma once\n#include \"low/low.h\"\n")
file(WRITE ${tree}/client/text_view/view.cpp "#include \"client/text_view/wheel_steps.h\"\n")
file(WRITE ${tree}/client/frame/main_frame.h "#pragma once\n")
file(WRITE ${tree}/client/frame/frame.cpp "#include \"client/frame/main_frame.h\"\n")

# Each case is a library of its own that compiles one file of core/ and links low only;
# what the file holds, and what the wall must say of it.
file(WRITE ${tree}/core/climb.hpp "#pragma once\n#include \"../client/text_view/wheel_steps.h\"\n")
file(WRITE ${tree}/core/neighbour.h "#pragma once\n")
file(CREATE_LINK ../client/text_view/wheel_steps.h ${tree}/core/wheel_steps.h SYMBOLIC)
set(cases
  "another_extension|#include \"core/climb.hpp\"|core/climb.hpp (compiling core/another_extension.cpp): opens core/../client/text_view/wheel_steps.h|climbs out of the include roots"
  "symlinked_file|#include \"core/wheel_steps.h\"|core/symlinked_file.cpp: opens core/wheel_steps.h|is client/text_view/wheel_steps.h, a header of view, which core_symlinked_file does not link"
  "comment_first|/* the wheel */ #include \"../client/text_view/wheel_steps.h\"|core/comment_first.cpp: opens core/../client/text_view/wheel_steps.h|climbs out of the include roots"
  "continued_line|#inc\\\nlude \"../client/text_view/wheel_steps.h\"|core/continued_line.cpp: opens core/../client/text_view/wheel_steps.h|climbs out of the include roots"
  "macro|#define WHEEL \"../client/text_view/wheel_steps.h\"\n#include WHEEL|core/macro.cpp: opens core/../client/text_view/wheel_steps.h|climbs out of the include roots"
  "climbing|#include \"../client/frame/main_frame.h\"|core/climbing.cpp: opens core/../client/frame/main_frame.h|climbs out of the include roots"
  "beside|#include \"neighbour.h\"|core/beside.cpp: opens core/neighbour.h|is found beside the file, not through the include roots"
  "absolute|#include \"${tree}/client/frame/main_frame.h\"|core/absolute.cpp: opens client/frame/main_frame.h|is opened outside the include roots of core_absolute"
  "other_root|#include \"@BUILD@/roots/frame/client/frame/main_frame.h\"|core/other_root.cpp: opens |comes through the include root of frame, which core_other_root does not link")
set(case_names)
foreach(entry ${cases})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(APPEND case_names ${name})
endforeach()

# Spelled from the roots of linked libraries, a generated header, the system's: passes.
file(WRITE ${tree}/good/good.h "#pragma once\n")
file(WRITE ${tree}/good/good.cpp "#include \"good/good.h\"\n#include \"good/version.h\"\n"
  "#include \"client/text_view/wheel_steps.h\"\n#include <vector>\nint main() { return low() - 1; }\n")

file(WRITE ${tree}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(wall_tree CXX)
include(${MODULE})
add_library(low STATIC low/low.cpp)
tessel_headers(low low)
add_library(view STATIC client/text_view/view.cpp)
tessel_headers(view client/text_view)
target_link_libraries(view PUBLIC low)
add_library(frame STATIC client/frame/frame.cpp)
tessel_headers(frame client/frame)
target_link_libraries(frame PUBLIC view)
file(WRITE \${CMAKE_BINARY_DIR}/generated/include/good/version.h \"#pragma once\\n\")
add_executable(good good/good.cpp)
tessel_headers(good good)
target_include_directories(good PRIVATE \${CMAKE_BINARY_DIR}/generated/include)
target_link_libraries(good PRIVATE view)
foreach(case ${case_names})
  add_library(core_\${case} STATIC core/\${case}.cpp)
  tessel_headers(core_\${case} core)
  target_link_libraries(core_\${case} PUBLIC low)
endforeach()
tessel_include_wall()
")

set(generators "Unix Makefiles")
find_program(ninja ninja)
if(ninja)
  list(APPEND generators Ninja)
endif()
set(compiler)
if(CXX)
  set(compiler -DCMAKE_CXX_COMPILER=${CXX})
endif()

foreach(generator ${generators})
  string(REPLACE " " "_" build ${WORK}/build_${generator})
  foreach(entry ${cases})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 text)
    string(REPLACE "@BUILD@" "${build}" text "${text}")
    file(WRITE ${tree}/core/${name}.cpp "// a comment\n${text}\n")
  endforeach()

  execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${build} -G ${generator} ${compiler}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${generator}: the small tree did not configure:\n${out}")
  endif()
  if(generator STREQUAL "Ninja")
    set(keep_going -k 0 -j 1)
  else()
    set(keep_going -k)
  endif()

  # Built twice: a refused target is judged again by the next build, which fails again.
  foreach(round first second)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} -- ${keep_going}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(result EQUAL 0)
      message(FATAL_ERROR "${generator}, ${round} build: the wall passed a tree with headers opened past the roots:\n${out}")
    endif()
    foreach(entry ${cases})
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 name)
      list(GET parts 2 named)
      list(GET parts 3 reason)
      string(FIND "${out}" "${named}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${generator}, ${round} build: the wall did not say \"${named}\" for core/${name}.cpp:\n${out}")
      endif()
      string(SUBSTRING "${out}" ${at} -1 rest)
      string(FIND "${rest}" "\n" end)
      string(SUBSTRING "${rest}" 0 ${end} report)
      string(FIND "${report}" ": ${reason}; spell it from the repository's root" found)
      if(found EQUAL -1)
        message(FATAL_ERROR "${generator}, ${round} build: for core/${name}.cpp the wall said \"${report}\", not \"${reason}\"")
      endif()
      string(FIND "${out}" "core_${name}: 1 file(s) opened past its include roots" counted)
      if(counted EQUAL -1)
        message(FATAL_ERROR "${generator}, ${round} build: the wall did not count one refused file for core_${name}:\n${out}")
      endif()
    endforeach()
    foreach(passing low view frame good)
      if(NOT EXISTS ${build}/include_wall/${passing}.passed OR out MATCHES "(^|\n)${passing}: ")
        message(FATAL_ERROR "${generator}, ${round} build: the wall refused ${passing}, spelled from the roots:\n${out}")
      endif()
    endforeach()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
