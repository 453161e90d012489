# The include check on a small tree of its own (made under WORK): each way an include can
# get past the include roots is refused by name, and a tree whose includes are all spelled
# from the root passes.
#
#     cmake -DCHECK=<scripts/check_includes.cmake> -DWORK=<scratch folder> -P include_check_test.cmake
set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${tree})

# Each refused file: what it holds, and the reason the check must give for it.
set(refused
  "core/xml.cpp|#include \"../client/text_view/wheel_steps.h\"|climbs out of the include roots"
  "core/deep.cpp|#include <../../client/frame/main_frame.h>|climbs out of the include roots"
  "core/absolute.cpp|#include \"${tree}/client/frame/main_frame.h\"|climbs out of the include roots"
  "client/config/config_store.cpp|#include \"char_config.h\"|is found beside the file"
  "client/text_model/ansi_parser.cpp|#include \"./textctrl_lines.h\"|is found beside the file"
  "panels/status_bar.cpp|  #  include MAIN_FRAME_HEADER|names no header in quotes or angle brackets")
file(WRITE ${tree}/client/text_view/wheel_steps.h "#pragma once\n")
file(WRITE ${tree}/client/frame/main_frame.h "#pragma once\n")
file(WRITE ${tree}/client/config/char_config.h "#pragma once\n")
file(WRITE ${tree}/client/text_model/textctrl_lines.h "#pragma once\n")
foreach(entry ${refused})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  file(WRITE ${tree}/${file} "// a comment\n${line}\n")
endforeach()
# Spelled from the root, in either form, whatever it names: left to the compiler.
file(WRITE ${tree}/client/session/game_session.cpp
  "#include \"client/session/game_session.h\"\n#include <wx/app.h>\n#include \"client/frame/main_frame.h\"\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with includes that get past the roots:\n${out}")
endif()
foreach(entry ${refused})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 2 reason)
  string(FIND "${out}" "${file}: " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not name ${file}:\n${out}")
  endif()
  string(SUBSTRING "${out}" ${at} -1 rest)
  string(FIND "${rest}" "\n" end)
  string(SUBSTRING "${rest}" 0 ${end} report)
  string(FIND "${report}" "${reason}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "for ${file} the check said \"${report}\", not \"${reason}\"")
  endif()
endforeach()
string(FIND "${out}" "game_session.cpp" named)
if(NOT named EQUAL -1)
  message(FATAL_ERROR "the check refused an include spelled from the root:\n${out}")
endif()
string(FIND "${out}" "6 include(s) get past the include roots" counted)
if(counted EQUAL -1)
  message(FATAL_ERROR "the check did not count six refused includes:\n${out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DFOLDERS=client/session -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check refused a folder whose includes are spelled from the root:\n${out}")
endif()
file(REMOVE_RECURSE ${tree})
