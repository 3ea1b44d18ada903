# The folders of the Qt Widgets and Qt Gui headers (whichever Qt major
# version the build found), whose file names are the headers that a folder
# without widgets may not include.
function(padscope_qt_widget_header_dirs out)
  set(_found "")
  foreach(_module Widgets Gui)
    foreach(_target Qt6::${_module} Qt5::${_module})
      if(NOT TARGET ${_target})
        continue()
      endif()
      get_target_property(_dirs ${_target} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(_dir ${_dirs})
        if(_dir MATCHES "/Qt${_module}$" AND IS_DIRECTORY ${_dir})
          list(APPEND _found ${_dir})
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(NOT _found)
    message(FATAL_ERROR "No Qt Widgets or Qt Gui header folder found, which the include rules need")
  endif()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# padscope_folder_library(<target> <folder> [WIDGETS] [USES <folder>...] [LIBS <target>...])
#
# One object library from every .cpp and .h directly in <folder> (main.cpp
# stays out; app/ also takes the forms). USES names the folders of ours that
# the folder may include from, as its README says; their libraries are
# linked. LIBS are other targets (Qt modules); only a WIDGETS folder may link
# Qt::Widgets or Qt::Gui, or use a WIDGETS folder. A build step in front of
# the library fails it when one of its files includes from another folder of
# ours, or, without WIDGETS, a Qt Widgets or Qt Gui header or a form.
# Arguments before any keyword count as LIBS.
function(padscope_folder_library name folder)
  cmake_parse_arguments(F "WIDGETS" "" "USES;LIBS" ${ARGN})
  set(_libs ${F_UNPARSED_ARGUMENTS} ${F_LIBS})

  get_property(_widget_folders GLOBAL PROPERTY PADSCOPE_WIDGET_FOLDERS)
  set(_uses_targets "")
  foreach(_used ${F_USES})
    get_property(_target GLOBAL PROPERTY PADSCOPE_FOLDER_TARGET_${_used})
    if(NOT _target)
      message(FATAL_ERROR "${folder}/ uses ${_used}/, which has no folder library (yet): declare ${_used}/ first")
    endif()
    if(NOT F_WIDGETS AND _used IN_LIST _widget_folders)
      message(FATAL_ERROR "${folder}/ holds no widget code, so it may not use ${_used}/, which does")
    endif()
    list(APPEND _uses_targets ${_target})
  endforeach()
  if(NOT F_WIDGETS)
    foreach(_lib ${_libs})
      if(_lib MATCHES "^Qt[0-9]*::(Widgets|Gui)$")
        message(FATAL_ERROR "${folder}/ holds no widget code, so it may not link ${_lib}")
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY PADSCOPE_FOLDER_TARGET_${folder} ${name})
  if(F_WIDGETS)
    set_property(GLOBAL APPEND PROPERTY PADSCOPE_WIDGET_FOLDERS ${folder})
  endif()

  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  set(_checked ${_src})
  if(folder STREQUAL "app")
    file(GLOB _ui CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/forms/*.ui)
    list(APPEND _src ${_ui})
  endif()
  if(NOT _src)
    set(_src ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()

  set(_widget_header_dirs "")
  if(NOT F_WIDGETS)
    padscope_qt_widget_header_dirs(_widget_header_dirs)
  endif()
  set(_rules ${CMAKE_BINARY_DIR}/folderrules/${folder}.cmake)
  set(_stamp ${CMAKE_BINARY_DIR}/folderrules/${folder}.stamp)
  file(WRITE ${_rules}.new
       "set(FOLDER \"${folder}\")\nset(USES \"${F_USES}\")\nset(WIDGETS ${F_WIDGETS})\n"
       "set(SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")\nset(SOURCES \"${_checked}\")\n"
       "set(QT_WIDGET_HEADER_DIRS \"${_widget_header_dirs}\")\n")
  # Rewritten only when it changes, so that a configure alone runs no check again.
  configure_file(${_rules}.new ${_rules} COPYONLY)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${_rules} -DSTAMP=${_stamp} -P ${CMAKE_SOURCE_DIR}/cmake/checkincludes.cmake
    DEPENDS ${_checked} ${_rules} ${CMAKE_SOURCE_DIR}/cmake/checkincludes.cmake
    COMMENT "Checking the includes of ${folder}/ against its README"
    VERBATIM)

  add_library(${name} OBJECT ${_src} ${_stamp})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${HIDAPI_HIDRAW_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC ${_uses_targets} ${_libs})
endfunction()

# padscope_add_test(<name> [PTY] SOURCES a.cpp ... LIBS lib ...)
# A QtTest executable registered with CTest, run headless, with the shared
# helpers of tests/support/ linked. PTY: the suite opens pseudo-terminals as
# serial ports; such suites never run side by side, since a pseudo-terminal's
# number (and with it the port's name and lock file) passes to the next one
# opened as soon as it hangs up. LAUNCHER: a program that runs the suite
# (umockdev-wrapper, say).
function(padscope_add_test name)
  cmake_parse_arguments(T "PTY" "TIMEOUT;LAUNCHER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The shared helpers first, so that the libraries after them resolve what they use.
  target_link_libraries(${name} PRIVATE padscope_test_support ${T_LIBS} Qt::Test Qt::Widgets Qt::SerialPort
                        PkgConfig::UDEV)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(T_LAUNCHER)
    add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(_asan_options detect_leaks=0)
  if(T_LAUNCHER)
    # A launcher that preloads a library (umockdev-wrapper) puts it before
    # the sanitizer's runtime, which AddressSanitizer otherwise refuses.
    string(APPEND _asan_options ":verify_asan_link_order=0")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=${_asan_options}")
  if(T_PTY)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK pseudo-terminals)
  endif()
endfunction()
