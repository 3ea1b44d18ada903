# cmake -DRULES=<file> -DSTAMP=<file> -P checkincludes.cmake
#
# The build step in front of every folder library (padscope_folder_library):
# fails when a file of the folder includes from a folder of ours that the
# folder may not use, or, in a folder without widgets, a Qt Widgets or Qt Gui
# header or a form. RULES (written at configure time) sets FOLDER, USES,
# WIDGETS, SOURCES, SOURCE_DIR and QT_WIDGET_HEADER_DIRS. The stamp is written only when
# every file keeps to the rules, so a failing check fails again on the next
# build until the include goes.
cmake_minimum_required(VERSION 3.16)
include(${RULES})

set(_widget_headers "")
foreach(_dir ${QT_WIDGET_HEADER_DIRS})
  file(GLOB _names RELATIVE ${_dir} ${_dir}/Q*)
  list(APPEND _widget_headers ${_names})
endforeach()

if(USES)
  string(REPLACE ";" "/, " _may "${USES}/")
else()
  set(_may "nothing else of ours")
endif()

set(_faults "")
foreach(_file ${SOURCES})
  file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include")
  file(RELATIVE_PATH _shown ${SOURCE_DIR} ${_file})
  foreach(_line ${_lines})
    if(NOT _line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^\">]+)[\">]")
      continue()
    endif()
    set(_quote ${CMAKE_MATCH_1})
    set(_path ${CMAKE_MATCH_2})
    # A quoted include whose first part is a folder of the tree is from that folder.
    set(_from "")
    if(_quote STREQUAL "\"" AND _path MATCHES "^([A-Za-z0-9_]+)/")
      if(IS_DIRECTORY ${SOURCE_DIR}/${CMAKE_MATCH_1})
        set(_from ${CMAKE_MATCH_1})
      endif()
    endif()
    # compat/ (the Qt 5 / Qt 6 differences, headers only) is open to every folder.
    if(_from STREQUAL "compat")
      continue()
    endif()
    if(_from)
      if(NOT _from STREQUAL FOLDER AND NOT _from IN_LIST USES)
        string(APPEND _faults "\n  ${_shown} includes \"${_path}\": ${FOLDER}/ may use ${_may}")
      endif()
    elseif(NOT WIDGETS)
      set(_widget_include FALSE)
      if(_quote STREQUAL "\"" AND _path MATCHES "^ui_.*\\.h$")
        set(_widget_include TRUE)
      elseif(_quote STREQUAL "<" AND (_path MATCHES "^Qt(Gui|Widgets)(/|$)" OR _path IN_LIST _widget_headers))
        set(_widget_include TRUE)
      endif()
      if(_widget_include)
        if(_quote STREQUAL "<")
          set(_shown_include "<${_path}>")
        else()
          set(_shown_include "\"${_path}\"")
        endif()
        string(APPEND _faults "\n  ${_shown} includes ${_shown_include}: ${FOLDER}/ holds no widget code")
      endif()
    endif()
  endforeach()
endforeach()

if(_faults)
  message(FATAL_ERROR "Includes that ${FOLDER}/README.md does not allow:${_faults}")
endif()
file(TOUCH ${STAMP})
