# The include roots and the wall that holds them, included by the top CMakeLists.txt (and by
# the small trees of tests/layers, which build with the same functions).
#
# A library's headers are reached only through its own include root: a folder in the
# build tree, roots/<target>, that holds one link, to the library's own folder, at the path
# its headers are included by ("core/xml.h", "client/session/game_session.h"). Every library
# has a folder of its own, so a header added to it is found at once. Nothing puts the source
# tree itself on the include path, so a file sees the headers of the libraries its target
# links and no others: a header of a higher library does not resolve in a lower one, and
# such an include fails to compile.
#
# A compiler still opens a header past the roots when the include is spelled another way: a
# quoted name is looked up beside the including file first (no compiler option turns that
# off), a path may climb ("..") or start at "/", a link in a library's folder may lead into
# another's. So the wall (tessel_include_wall, below) judges the files the compiler opened.

# The list of files each compile opened is read from the dependency file the compiler
# writes beside each object; where none is kept (Ninja reads and deletes them, unless it is
# given "-d keepdepfile", as scripts/run.sh and scripts/test.sh give it), the wall asks the
# preprocessor again with the command in compile_commands.json.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(TESSEL_OPENED_HEADERS_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_opened_headers.cmake)

function(tessel_headers target folder)
  # The program's libraries, in the order they are made (tests/layers checks what each
  # takes from the others when linked).
  set_property(GLOBAL APPEND PROPERTY TESSEL_LIBRARIES ${target})
  set(root ${CMAKE_BINARY_DIR}/roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  # The spelling check, where the project has one, runs before any library compiles.
  if(TARGET tessel_include_check)
    add_dependencies(${target} tessel_include_check)
  endif()
  tessel_headers_alone(${target} ${folder})
endfunction()

# A header is judged by the library it belongs to, not only by the libraries whose compiles
# happen to open it: a header of a lower library that includes a higher one's, or one of a
# library of headers only, is opened only by compiles that may see both, and nothing would
# refuse it there. So each header of the folder (.h, .hh, .hpp, .hxx) is compiled alone, in
# a file of its own that includes it as the library's users do ("core/xml.h"), as one of the
# library's own sources: with its include roots, definitions and options, and judged by the
# wall with the library. A library of headers only has no compiles of its own; its headers
# are compiled by <target>_headers_alone, which takes what the library gives its users and
# nothing else, and are judged in the library's name; whatever links the library waits for
# them, so a build of one target alone compiles them too. A header that needs one of a
# library its own does not link, or that does not include what it uses, fails to compile,
# and the compiler's launcher (scripts/compile_alone.sh) names it and its library. The objects are empty (a header alone
# defines nothing that is used) and no program takes them from the library; each is compiled
# again only when its header, or a file the header opens, changed.
set(TESSEL_COMPILE_ALONE ${CMAKE_CURRENT_LIST_DIR}/compile_alone.sh)

function(tessel_headers_alone target folder)
  set(dir ${CMAKE_SOURCE_DIR}/${folder})
  # One pattern is quicker to look for, on every build, than four.
  file(GLOB headers CONFIGURE_DEPENDS LIST_DIRECTORIES false ${dir}/*.h*)
  list(FILTER headers INCLUDE REGEX "\\.(h|hh|hpp|hxx)$")
  if(NOT headers)
    return()
  endif()
  set(units)
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    # Named after the library and the header, which the compiler's messages then show.
    set(unit ${CMAKE_BINARY_DIR}/include_wall/alone/${target}/${folder}/${name}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT
"// ${folder}/${name} compiled alone with the include roots of ${target}.
#include \"${folder}/${name}\"
" @ONLY)
    list(APPEND units ${unit})
  endforeach()
  get_target_property(type ${target} TYPE)
  set(compiles ${target})
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(compiles ${target}_headers_alone)
    add_library(${compiles} OBJECT ${units})
    # What the library gives its users, taken item by item rather than by linking it: the
    # library waits for these compiles, so that whatever links it does too (a build of the
    # program alone compiles them), and a link back to it would make that wait a cycle.
    foreach(usage LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      set_property(TARGET ${compiles} APPEND PROPERTY ${usage} $<TARGET_PROPERTY:${target},INTERFACE_${usage}>)
    endforeach()
    set_target_properties(${compiles} PROPERTIES TESSEL_WALL_NAME ${target})
    add_dependencies(${target} ${compiles})
  else()
    target_sources(${target} PRIVATE ${units})
  endif()
  # The launcher speaks only when one of these files fails; a launcher already set (ccache)
  # still runs the compile.
  set(launcher sh ${TESSEL_COMPILE_ALONE} ${target})
  get_target_property(before ${compiles} CXX_COMPILER_LAUNCHER)
  if(before)
    list(APPEND launcher ${before})
  endif()
  set_target_properties(${compiles} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()

# The tests' and benchmarks' own headers ("tests/draw/window_test_support.h"): a root
# that holds one link to the whole folder, put on the include path of every target in
# that folder. They sit above every library.
function(tessel_folder_headers folder)
  set(root ${CMAKE_BINARY_DIR}/roots/tessel_${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  include_directories(${root})
endfunction()

# Called once, after every target is made: every target of the build that compiles code
# (not the ones left out of the default build) has its compiles judged after it is built,
# and the build fails on a file opened past its roots. A file the compiler opened from the
# source or the build tree must have been opened through one of the target's own include
# folders (its root, the roots of the libraries it links, the generated headers), by a path
# without "." or "..", and must really be (links followed) a file of the folders those roots
# lead to. Everything else the compiler opens (the system's and the toolkit's headers) is
# left alone. The judgement of a target is kept in include_wall/<target>.passed and made
# again only for the objects compiled since, so a build with nothing to compile does not
# pay for it; a refused target has no such file and is judged again by the next build.
function(tessel_include_wall)
  set(targets)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${dir_targets})
  endwhile()

  set(wall ${CMAKE_BINARY_DIR}/include_wall)
  set(stamps)
  set(judged)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(excluded OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # A library's headers compiled alone are judged in the library's name.
    get_target_property(name ${target} TESSEL_WALL_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    file(GENERATE OUTPUT ${wall}/${target}.cmake CONTENT
"set(wall_target \"${target}\")
set(wall_name \"${name}\")
set(wall_objects \"$<TARGET_OBJECTS:${target}>\")
set(wall_dirs \"$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\")
set(wall_source_dir \"${CMAKE_SOURCE_DIR}\")
set(wall_binary_dir \"${CMAKE_BINARY_DIR}\")
set(wall_commands \"${CMAKE_BINARY_DIR}/compile_commands.json\")
set(wall_stamp \"${wall}/${target}.passed\")
")
    add_custom_command(OUTPUT ${wall}/${target}.passed
      COMMAND ${CMAKE_COMMAND} -DINFO=${wall}/${target}.cmake -P ${TESSEL_OPENED_HEADERS_CHECK}
      DEPENDS $<TARGET_OBJECTS:${target}> ${wall}/${target}.cmake ${TESSEL_OPENED_HEADERS_CHECK}
      COMMENT "Judging the headers the compiler opened for ${target}"
      VERBATIM)
    list(APPEND stamps ${wall}/${target}.passed)
    list(APPEND judged ${target})
  endforeach()
  add_custom_target(tessel_include_wall ALL DEPENDS ${stamps})
  if(judged)
    add_dependencies(tessel_include_wall ${judged})
  endif()
endfunction()
