# Installs the build in BUILD_DIR into PREFIX (emptied first) and checks that
# an installed build is complete: the executables (the command-line tool with
# its man page, runnable and free of Qt Widgets and Gui), a desktop entry that
# desktop-file-validate passes, the icon in every hicolor size it names, and
# the bridge's udev rule, with nothing placed outside the prefix.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DRULES_DIR=... -P checkinstall.cmake

cmake_minimum_required(VERSION 3.16)

function(fail message)
  message(FATAL_ERROR "install check: ${message}")
endfunction()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install failed:\n${output}")
endif()

# Every installed file lies under the prefix.
file(STRINGS ${BUILD_DIR}/install_manifest.txt installed)
foreach(path ${installed})
  string(FIND "${path}" "${PREFIX}/" at)
  if(NOT at EQUAL 0)
    fail("${path} was installed outside the prefix")
  endif()
endforeach()

set(sizes 16 22 24 32 48 64 128 256 512)
set(expected bin/padscope share/applications/padscope.desktop share/icons/hicolor/scalable/apps/padscope.svg
             ${RULES_DIR}/70-padscope-bridge.rules share/doc/padscope/README.md
             bin/padscope-cli share/man/man1/padscope-cli.1.gz share/man/man1/padscope.1.gz share/doc/padscope/changelog.gz
             share/doc/padscope/copyright share/metainfo/com.tarvex.padscope.metainfo.xml)
foreach(size ${sizes})
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/padscope.png)
endforeach()
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    fail("${file} is missing")
  endif()
endforeach()

# The command-line tool runs where it is installed and needs no window
# system: it links neither Qt Widgets nor Qt Gui.
execute_process(COMMAND ${PREFIX}/bin/padscope-cli --version RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^padscope-cli [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  fail("bin/padscope-cli --version gave ${result}: ${output}")
endif()
execute_process(COMMAND readelf -d ${PREFIX}/bin/padscope-cli OUTPUT_VARIABLE output)
if(output MATCHES "libQt[56](Widgets|Gui)")
  fail("bin/padscope-cli links Qt Widgets or Gui")
endif()

# The icons are drawn at the size their folder names (PNG width and height).
foreach(size ${sizes})
  file(READ ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/padscope.png header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 16 dimensions)
  math(EXPR width "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" width "${width}")
  string(LENGTH "${width}" digits)
  while(digits LESS 8)
    string(PREPEND width "0")
    math(EXPR digits "${digits} + 1")
  endwhile()
  if(NOT dimensions STREQUAL "${width}${width}")
    fail("the ${size}x${size} icon is not ${size} pixels square (header ${dimensions})")
  endif()
endforeach()

# The desktop entry: valid, starting the installed program with the installed icon.
find_program(VALIDATE desktop-file-validate)
if(NOT VALIDATE)
  fail("desktop-file-validate not found; install desktop-file-utils (scripts/setup.sh does)")
endif()
set(entry ${PREFIX}/share/applications/padscope.desktop)
execute_process(COMMAND ${VALIDATE} ${entry} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  fail("desktop-file-validate:\n${output}")
endif()
file(STRINGS ${entry} lines)
if(NOT "Exec=padscope" IN_LIST lines OR NOT "Icon=padscope" IN_LIST lines)
  fail("the desktop entry must start padscope with the icon padscope")
endif()

# The rule: numbered before the seat rules, matched on the bridge's IDs in
# lower-case hexadecimal, access for the seat's user, no world-writable mode.
set(rule ${PREFIX}/${RULES_DIR}/70-padscope-bridge.rules)
file(STRINGS ${rule} rules REGEX "^[^#]")
list(LENGTH rules count)
if(NOT count EQUAL 1)
  fail("the udev rule file should hold one rule, holds ${count}")
endif()
foreach(pattern [[SUBSYSTEM=="hidraw"]] [[KERNEL=="hidraw\*"]] [[ATTRS{idVendor}=="[0-9a-f][0-9a-f][0-9a-f][0-9a-f]"]]
                [[ATTRS{idProduct}=="[0-9a-f][0-9a-f][0-9a-f][0-9a-f]"]] [[TAG\+="uaccess"]])
  if(NOT rules MATCHES "${pattern}")
    fail("the udev rule lacks ${pattern}: ${rules}")
  endif()
endforeach()
if(rules MATCHES [[MODE[:+]?="0?[0-7][0-7][2367]"]])
  fail("the udev rule makes the node world-writable: ${rules}")
endif()
