# Object library from every .cpp (and .ui/.qrc) directly in a folder.
function(padscope_folder_library name folder)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER _src EXCLUDE REGEX "/app/main\\.cpp$")
  if(folder STREQUAL "app")
    file(GLOB _ui CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/forms/*.ui)
    list(APPEND _src ${_ui})
  endif()
  if(NOT _src)
    set(_src ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} OBJECT ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${HIDAPI_HIDRAW_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# padscope_add_test(<name> [PTY] SOURCES a.cpp ... LIBS lib ...)
# A QtTest executable registered with CTest, run headless, with the shared
# helpers of tests/support/ linked. PTY: the suite opens pseudo-terminals as
# serial ports; such suites never run side by side, since a pseudo-terminal's
# number (and with it the port's name and lock file) passes to the next one
# opened as soon as it hangs up.
function(padscope_add_test name)
  cmake_parse_arguments(T "PTY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The shared helpers first, so that the libraries after them resolve what they use.
  target_link_libraries(${name} PRIVATE padscope_test_support ${T_LIBS} Qt::Test Qt::Widgets Qt::SerialPort
                        PkgConfig::UDEV)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
  if(T_PTY)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK pseudo-terminals)
  endif()
endfunction()
