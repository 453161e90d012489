# Checks that every include of the program's code, its tests and its benchmarks can be found
# through the include roots only, so that a file sees the headers of the libraries its
# target links and no others (see tessel_headers in the top CMakeLists.txt). Refused:
#   - a quoted include that names a file beside the including file: the compiler looks there
#     before the roots, whatever the target links ("old_config_import.h" from a neighbour);
#   - a path with a ".." part, or one that starts at "/": it climbs out of the roots
#     ("../client/text_view/wheel_steps.h");
#   - an include that names no header in quotes or angle brackets (a macro), which cannot
#     be checked.
# Every include is spelled from the repository's root instead: "client/session/game_session.h".
# This is the fast first look, before anything compiles, and it reads spellings only (lines
# that begin with "#include"); the include wall (scripts/check_opened_headers.cmake) judges
# the files the compiler opened, however they were spelled.
#
#     cmake -DSOURCE_DIR=<repository> [-DFOLDERS=<folder;...>] -P check_includes.cmake
#
# FOLDERS are the folders checked, relative to SOURCE_DIR (default: all of the code's). Each
# refused include is reported with its file; then the check fails.
#
# Included by the build (not run with -P), it only lends the check as a step of the build
# (include_check_step(source_dir), the target tessel_include_check) and the files it reads
# (include_check_files(out source_dir)).

# The files the check reads in the folders given (default: all of the code's) of the source
# tree: .h, .cpp and .h.in files, at any depth. Found by the build, they are found again on
# every build (CONFIGURE_DEPENDS), in two patterns a folder, which are quicker to look for
# than three; the other headers they find are dropped.
function(include_check_files out source_dir)
  set(folders ${ARGN})
  if(NOT folders)
    set(folders core net sound draw client panels tests bench)
  endif()
  set(patterns)
  foreach(folder ${folders})
    list(APPEND patterns ${source_dir}/${folder}/*.h* ${source_dir}/${folder}/*.cpp)
  endforeach()
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB_RECURSE files ${patterns})
  else()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  endif()
  list(FILTER files INCLUDE REGEX "\\.(h|cpp|h\\.in)$")
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The check as a step of the build, the target tessel_include_check: it runs again only when
# a file it reads has changed, or one was added, removed or renamed (the list of the files it
# reads is written anew when the build configures itself again, which a changed glob makes it
# do), or the check itself changed; it leaves a mark once passed, so that a build with
# nothing to do does not run it.
function(include_check_step source_dir)
  include_check_files(files ${source_dir})
  string(REPLACE ";" "\n" listed "${files}")
  set(list ${CMAKE_BINARY_DIR}/include_check/files.txt)
  file(CONFIGURE OUTPUT ${list} CONTENT "${listed}\n" @ONLY)
  set(mark ${CMAKE_BINARY_DIR}/include_check/passed)
  add_custom_command(OUTPUT ${mark}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${source_dir} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMAND ${CMAKE_COMMAND} -E touch ${mark}
    DEPENDS ${files} ${list} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Checking that every include goes through the include roots"
    VERBATIM)
  add_custom_target(tessel_include_check DEPENDS ${mark})
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_includes.cmake: SOURCE_DIR not given")
endif()

include_check_files(files ${SOURCE_DIR} ${FOLDERS})

set(refused 0)
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  if(NOT lines)
    continue()
  endif()
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
  get_filename_component(dir ${file} DIRECTORY)
  foreach(line IN LISTS lines)
    set(reason "")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*(\"([^\"]*)\"|<([^>]*)>)")
      if(CMAKE_MATCH_2)
        set(path "${CMAKE_MATCH_2}")
        set(quoted 1)
      else()
        set(path "${CMAKE_MATCH_3}")
        set(quoted 0)
      endif()
      if(path MATCHES "^/" OR path MATCHES "(^|/)\\.\\.(/|$)")
        set(reason "climbs out of the include roots")
      elseif(quoted AND EXISTS "${dir}/${path}")
        set(reason "is found beside the file, not through the include roots")
      endif()
    else()
      set(reason "names no header in quotes or angle brackets")
    endif()
    if(reason)
      string(STRIP "${line}" line)
      message("${shown}: ${line}: ${reason}; spell it from the repository's root (\"core/xml.h\")")
      math(EXPR refused "${refused} + 1")
    endif()
  endforeach()
endforeach()

if(refused GREATER 0)
  message(FATAL_ERROR "${refused} include(s) get past the include roots")
endif()
