# cmake -DCHECKER=<checkincludes.cmake> -DWORK=<dir> -DQT_WIDGET_HEADER_DIRS=<a|b> -P includerules.cmake
#
# Each case is one file in a fixture folder "lower/" of a fixture tree that
# also holds "upper/" and "other/"; lower/ may use upper/. The case names
# whether the check must pass or fail.
cmake_minimum_required(VERSION 3.16)
string(REPLACE "|" ";" QT_WIDGET_HEADER_DIRS "${QT_WIDGET_HEADER_DIRS}")
if(NOT QT_WIDGET_HEADER_DIRS)
  message(FATAL_ERROR "no Qt Widgets or Qt Gui header folder given")
endif()

set(_cases
  # widgets  expected  include line
  "OFF|pass|#include \"upper/thing.h\""
  "OFF|pass|#include \"lower/own.h\""
  "OFF|pass|#include <QObject>"
  "OFF|pass|#include \"plain.h\""
  "OFF|pass|#include \"nosuchfolder/x.h\""
  "OFF|fail|#include \"other/thing.h\""
  "OFF|fail|  #  include \"other/thing.h\""
  "OFF|fail|#include <QWidget>"
  "OFF|fail|#include <QPainter>"
  "OFF|fail|#include <QtGui/QColor>"
  "OFF|fail|#include <QtWidgets>"
  "OFF|fail|#include \"ui_form.h\""
  "ON|pass|#include <QWidget>"
  "ON|pass|#include \"ui_form.h\""
  "ON|fail|#include \"other/thing.h\""
)

set(_tree ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${_tree}/lower ${_tree}/upper ${_tree}/other)
set(_failures "")
set(_n 0)
foreach(_case ${_cases})
  string(REPLACE "|" ";" _fields "${_case}")
  list(GET _fields 0 _widgets)
  list(GET _fields 1 _expected)
  list(GET _fields 2 _line)
  math(EXPR _n "${_n} + 1")
  set(_file ${_tree}/lower/case${_n}.cpp)
  file(WRITE ${_file} "// case ${_n}\n${_line}\nint case${_n}() { return 0; }\n")
  set(_rules ${WORK}/rules${_n}.cmake)
  set(_stamp ${WORK}/case${_n}.stamp)
  file(WRITE ${_rules}
       "set(FOLDER \"lower\")\nset(USES \"upper\")\nset(WIDGETS ${_widgets})\n"
       "set(SOURCE_DIR \"${_tree}\")\nset(SOURCES \"${_file}\")\n"
       "set(QT_WIDGET_HEADER_DIRS \"${QT_WIDGET_HEADER_DIRS}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${_rules} -DSTAMP=${_stamp} -P ${CHECKER}
                  RESULT_VARIABLE _result OUTPUT_QUIET ERROR_VARIABLE _error)
  if(_result EQUAL 0 AND EXISTS ${_stamp})
    set(_got pass)
  elseif(NOT _result EQUAL 0 AND NOT EXISTS ${_stamp})
    set(_got fail)
  else()
    set(_got "inconsistent (result ${_result}, stamp written: ${_stamp})")
  endif()
  if(NOT _got STREQUAL _expected)
    string(APPEND _failures "\n  widgets ${_widgets}, '${_line}': expected ${_expected}, got ${_got} ${_error}")
  elseif(_got STREQUAL "fail" AND NOT _error MATCHES "lower/case${_n}\\.cpp")
    string(APPEND _failures "\n  '${_line}': the failure does not name the file: ${_error}")
  endif()
  file(REMOVE ${_file})
endforeach()

if(_failures)
  message(FATAL_ERROR "Include rules:${_failures}")
endif()
message(STATUS "${_n} include cases as expected")
