# The include wall on small trees of its own (made under WORK), built with the project's
# own roots and wall (scripts/include_roots.cmake) by each generator at hand: every way a
# compile can open a header past its roots is refused by name, with the file that includes
# it and why; a tree whose includes are spelled from the roots of linked libraries passes;
# a header that needs a library its own does not link is refused with its library, even
# where only compiles that may see both open it, and by a build of a program alone.
#
#     cmake -DMODULE=<scripts/include_roots.cmake> -DWORK=<scratch folder> [-DCXX=<compiler>]
#           -P include_wall_test.cmake
file(REMOVE_RECURSE ${WORK})

# What both small trees hold: two libraries, each with a root of its own (low; the text
# view, which links low), and the frame's own header; each tree adds the frame's source and
# what it links.
function(write_common_files tree)
  file(WRITE ${tree}/low/low.h "#pragma once\nint low();\n")
  file(WRITE ${tree}/low/low.cpp "#include \"low/low.h\"\nint low() { return 1; }\n")
  file(WRITE ${tree}/client/text_view/wheel_steps.h "#pragma once\n#include \"low/low.h\"\n")
  file(WRITE ${tree}/client/text_view/view.cpp "#include \"client/text_view/wheel_steps.h\"\n")
  file(WRITE ${tree}/client/frame/main_frame.h "#pragma once\n")
endfunction()
set(common_libraries "include(${MODULE})
add_library(low STATIC low/low.cpp)
tessel_headers(low low)
add_library(view STATIC client/text_view/view.cpp)
tessel_headers(view client/text_view)
target_link_libraries(view PUBLIC low)
")

# The first tree: the frame links the view.
set(tree ${WORK}/tree)
write_common_files(${tree})
file(WRITE ${tree}/client/frame/frame.cpp "#include \"client/frame/main_frame.h\"\n")

# Each case is a library of its own that compiles one file of a folder of its own,
# core_<case>/, and links low only; what the file holds, and what the wall must say of it
# (@D@ is the case's folder). A folder's headers are compiled alone with its library, so
# the headers a case reaches sit in its own folder only.
file(WRITE ${tree}/core_another_extension/climb.hpp "#pragma once\n#include \"../client/text_view/wheel_steps.h\"\n")
file(WRITE ${tree}/core_beside/neighbour.h "#pragma once\n")
file(MAKE_DIRECTORY ${tree}/core_symlinked_file)
file(CREATE_LINK ../client/text_view/wheel_steps.h ${tree}/core_symlinked_file/wheel_steps.h SYMBOLIC)
set(cases
  "another_extension|#include \"@D@/climb.hpp\"|@D@/climb.hpp (compiling @D@/another_extension.cpp): opens @D@/../client/text_view/wheel_steps.h|climbs out of the include roots"
  "symlinked_file|#include \"@D@/wheel_steps.h\"|@D@/symlinked_file.cpp: opens @D@/wheel_steps.h|is client/text_view/wheel_steps.h, a header of view, which core_symlinked_file does not link"
  "comment_first|/* the wheel */ #include \"../client/text_view/wheel_steps.h\"|@D@/comment_first.cpp: opens @D@/../client/text_view/wheel_steps.h|climbs out of the include roots"
  "continued_line|#inc\\\nlude \"../client/text_view/wheel_steps.h\"|@D@/continued_line.cpp: opens @D@/../client/text_view/wheel_steps.h|climbs out of the include roots"
  "macro|#define WHEEL \"../client/text_view/wheel_steps.h\"\n#include WHEEL|@D@/macro.cpp: opens @D@/../client/text_view/wheel_steps.h|climbs out of the include roots"
  "climbing|#include \"../client/frame/main_frame.h\"|@D@/climbing.cpp: opens @D@/../client/frame/main_frame.h|climbs out of the include roots"
  "beside|#include \"neighbour.h\"|@D@/beside.cpp: opens @D@/neighbour.h|is found beside the file, not through the include roots"
  "absolute|#include \"${tree}/client/frame/main_frame.h\"|@D@/absolute.cpp: opens client/frame/main_frame.h|is opened outside the include roots of core_absolute"
  "other_root|#include \"@BUILD@/roots/frame/client/frame/main_frame.h\"|@D@/other_root.cpp: opens |comes through the include root of frame, which core_other_root does not link"
  "header_alone|#include \"low/low.h\"|@D@/climber.h (compiled alone): opens @D@/../client/frame/main_frame.h|climbs out of the include roots")
# A header that nothing includes, past the first look: judged when compiled alone.
file(WRITE ${tree}/core_header_alone/climber.h "#pragma once\n/* the frame */ #include \"../client/frame/main_frame.h\"\n")
# The same in a library of headers only, judged in that library's name.
file(WRITE ${tree}/heads/climber.h "#pragma once\n/* the frame */ #include \"../client/frame/main_frame.h\"\n")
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
${common_libraries}add_library(frame STATIC client/frame/frame.cpp)
tessel_headers(frame client/frame)
target_link_libraries(frame PUBLIC view)
file(WRITE \${CMAKE_BINARY_DIR}/generated/include/good/version.h \"#pragma once\\n\")
add_executable(good good/good.cpp)
tessel_headers(good good)
target_include_directories(good PRIVATE \${CMAKE_BINARY_DIR}/generated/include)
target_link_libraries(good PRIVATE view)
add_library(heads INTERFACE)
tessel_headers(heads heads)
target_link_libraries(heads INTERFACE low)
foreach(case ${case_names})
  add_library(core_\${case} STATIC core_\${case}/\${case}.cpp)
  tessel_headers(core_\${case} core_\${case})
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

# Configures the tree in the build folder with the generator, or stops the test.
function(configure_tree tree build generator)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${build} -G ${generator} ${compiler}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${generator}: the small tree ${tree} did not configure:\n${out}")
  endif()
endfunction()

# Builds all of it (or the targets given after out_var), going on past what fails; the build
# must fail. Its output is left in the variable named by out_var.
function(build_tree build generator round out_var)
  if(generator STREQUAL "Ninja")
    set(keep_going -k 0 -j 1)
  else()
    set(keep_going -k)
  endif()
  set(targets)
  if(ARGN)
    set(targets --target ${ARGN})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} ${targets} -- ${keep_going}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    message(FATAL_ERROR "${generator}, ${round} build: the build passed a tree with headers past the roots:\n${out}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# The output holds each of the texts.
function(expect_said out generator round)
  foreach(said ${ARGN})
    string(FIND "${out}" "${said}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${generator}, ${round} build: the build did not say \"${said}\":\n${out}")
    endif()
  endforeach()
endfunction()

foreach(generator ${generators})
  string(REPLACE " " "_" build ${WORK}/build_${generator})
  foreach(entry ${cases})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 text)
    string(REPLACE "@BUILD@" "${build}" text "${text}")
    string(REPLACE "@D@" "core_${name}" text "${text}")
    file(WRITE ${tree}/core_${name}/${name}.cpp "// a comment\n${text}\n")
  endforeach()

  configure_tree(${tree} ${build} ${generator})
  # Built twice: a refused target is judged again by the next build, which fails again.
  foreach(round first second)
    build_tree(${build} ${generator} ${round} out)
    foreach(entry ${cases})
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 name)
      list(GET parts 2 named)
      list(GET parts 3 reason)
      string(REPLACE "@D@" "core_${name}" named "${named}")
      string(FIND "${out}" "${named}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${generator}, ${round} build: the wall did not say \"${named}\" for core_${name}/${name}.cpp:\n${out}")
      endif()
      string(SUBSTRING "${out}" ${at} -1 rest)
      string(FIND "${rest}" "\n" end)
      string(SUBSTRING "${rest}" 0 ${end} report)
      string(FIND "${report}" ": ${reason}; spell it from the repository's root" found)
      if(found EQUAL -1)
        message(FATAL_ERROR "${generator}, ${round} build: for core_${name}/${name}.cpp the wall said \"${report}\", not \"${reason}\"")
      endif()
      string(FIND "${out}" "core_${name}: 1 file(s) opened past its include roots" counted)
      if(counted EQUAL -1)
        message(FATAL_ERROR "${generator}, ${round} build: the wall did not count one refused file for core_${name}:\n${out}")
      endif()
    endforeach()
    expect_said("${out}" ${generator} "${round}"
      "heads/climber.h (compiled alone): opens heads/../client/frame/main_frame.h: climbs out of the include roots; "
      "heads: 1 file(s) opened past its include roots by its headers compiled alone")
    foreach(passing low view frame good)
      if(NOT EXISTS ${build}/include_wall/${passing}.passed OR out MATCHES "(^|\n)${passing}: ")
        message(FATAL_ERROR "${generator}, ${round} build: the wall refused ${passing}, spelled from the roots:\n${out}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Each header judged by its own library: a tree whose compiles all pass the wall, but where
# a header of a lower library needs a higher one (base/only_above.h, opened only by the
# frame's compile, which may see both), and a header of a library of headers only needs one
# that library does not link (frame_layout.h, opened only by the frame's compile too).
# Compiled alone with its own library's roots, each fails, named with its library: in the
# default build, and in a build of a program that links the frame, built alone as
# scripts/run.sh builds the client.
set(tree ${WORK}/alone_tree)
write_common_files(${tree})
file(WRITE ${tree}/base/base.cpp "#include \"low/low.h\"\n")
file(WRITE ${tree}/base/only_above.h "#pragma once\n#include \"client/frame/main_frame.h\"\n")
file(WRITE ${tree}/client/frame_interfaces/frame_layout.h "#pragma once\n#include \"client/text_view/wheel_steps.h\"\n")
file(WRITE ${tree}/client/frame_interfaces/side_panel.h "#pragma once\n#include \"low/low.h\"\n")
file(WRITE ${tree}/client/frame/frame.cpp "#include \"client/frame/main_frame.h\"\n#include \"base/only_above.h\"\n"
  "#include \"client/frame_interfaces/frame_layout.h\"\n")
file(WRITE ${tree}/program.cpp "int main() { return 0; }\n")
file(WRITE ${tree}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(alone_tree CXX)
${common_libraries}add_library(base STATIC base/base.cpp)
tessel_headers(base base)
target_link_libraries(base PUBLIC low)
add_library(frame_interfaces INTERFACE)
tessel_headers(frame_interfaces client/frame_interfaces)
target_link_libraries(frame_interfaces INTERFACE low)
add_library(frame STATIC client/frame/frame.cpp)
tessel_headers(frame client/frame)
target_link_libraries(frame PUBLIC view base frame_interfaces)
add_executable(program program.cpp)
target_link_libraries(program PRIVATE frame)
tessel_include_wall()
")
foreach(generator ${generators})
  string(REPLACE " " "_" build ${WORK}/alone_${generator})
  configure_tree(${tree} ${build} ${generator})
  foreach(round "program alone" first second)
    if(round STREQUAL "program alone")
      build_tree(${build} ${generator} "${round}" out program)
    else()
      build_tree(${build} ${generator} ${round} out)
    endif()
    expect_said("${out}" ${generator} "${round}"
      "base/only_above.h, a header of base, does not compile alone with the include roots of base: "
      "client/frame_interfaces/frame_layout.h, a header of frame_interfaces, does not compile alone with the include roots of frame_interfaces: ")
    # What the compiler could not find, in gcc's words or clang's.
    foreach(missing client/frame/main_frame.h client/text_view/wheel_steps.h)
      string(REPLACE "." "\\." pattern "${missing}")
      if(NOT out MATCHES "${pattern}: No such file|'${pattern}' file not found")
        message(FATAL_ERROR "${generator}, ${round} build: the compiler did not name ${missing} as not found:\n${out}")
      endif()
    endforeach()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
