# Makes the Debian package from the build in BUILD_DIR into OUT_DIR (emptied
# first) and checks it: its name and control fields, that it holds exactly the
# expected files (no demo executable, no simulated kit, nothing outside /usr),
# that the unpacked padscope-cli runs, and that the maintainer scripts touch
# udev only where it runs and never fail the installation.
#   cmake -DBUILD_DIR=... -DOUT_DIR=... -DVERSION=... -DRULES_DIR=... -DAPPSTREAM_ID=... -P checkpackage.cmake

cmake_minimum_required(VERSION 3.16)

function(fail message)
  message(FATAL_ERROR "package check: ${message}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    fail("${command} gave ${result}:\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

foreach(tool cpack dpkg dpkg-deb)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    fail("${tool} not found; install dpkg-dev (scripts/setup.sh does)")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT_DIR})
file(MAKE_DIRECTORY ${OUT_DIR})
run(${found_cpack} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT_DIR})

run(${found_dpkg} --print-architecture)
string(STRIP "${output}" arch)
set(deb ${OUT_DIR}/padscope_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
  file(GLOB made ${OUT_DIR}/*.deb)
  fail("no ${deb}; cpack made: ${made}")
endif()

# Control fields: the dependencies come from the binaries (dpkg-shlibdeps),
# so the Qt the build used and hidapi are named.
run(${found_dpkg-deb} -f ${deb} Package Version Architecture Depends)
foreach(pattern "Package: padscope\n" "Version: ${VERSION}\n" "Architecture: ${arch}\n"
                "Depends: [^\n]*libqt[56]core" "Depends: [^\n]*libqt[56]serialport" "Depends: [^\n]*libhidapi-hidraw0")
  if(NOT output MATCHES "${pattern}")
    fail("the control fields lack '${pattern}':\n${output}")
  endif()
endforeach()

# Exactly these files, owned by root; folders are left to dpkg.
set(expected usr/bin/padscope usr/bin/padscope-cli
             usr/${RULES_DIR}/70-padscope-bridge.rules
             usr/share/applications/padscope.desktop
             usr/share/metainfo/${APPSTREAM_ID}.metainfo.xml
             usr/share/icons/hicolor/scalable/apps/padscope.svg
             usr/share/man/man1/padscope.1.gz usr/share/man/man1/padscope-cli.1.gz
             usr/share/doc/padscope/README.md usr/share/doc/padscope/changelog.gz usr/share/doc/padscope/copyright)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/padscope.png)
endforeach()
run(${found_dpkg-deb} -c ${deb})
string(REPLACE "\n" ";" lines "${output}")
set(files "")
foreach(line ${lines})
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([-dl])[-rwxst]+ root/root +[0-9]+ [0-9-]+ [0-9:]+ \\./(.*)$")
    fail("an entry not owned by root, or unreadable: ${line}")
  endif()
  if(CMAKE_MATCH_1 STREQUAL "d")
    continue()
  endif()
  list(APPEND files "${CMAKE_MATCH_2}")
endforeach()
list(SORT files)
list(SORT expected)
if(NOT files STREQUAL expected)
  set(extra ${files})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${files})
  fail("the package holds other files than expected; extra: ${extra}; missing: ${missing}")
endif()

# Unpacked into a root of its own, the command-line tool runs from there.
set(root ${OUT_DIR}/root)
run(${found_dpkg-deb} -x ${deb} ${root})
run(${root}/usr/bin/padscope-cli --version)
if(NOT output STREQUAL "padscope-cli ${VERSION}\n")
  fail("the unpacked padscope-cli --version printed: ${output}")
endif()

# The maintainer scripts, with a udevadm that only notes its calls (and then
# fails, as one inside a chroot may): they call it exactly when udev runs on
# this machine, and the installation or removal never fails because of it.
set(control ${OUT_DIR}/control)
run(${found_dpkg-deb} -e ${deb} ${control})
set(stub ${OUT_DIR}/stub)
file(MAKE_DIRECTORY ${stub})
file(WRITE ${stub}/udevadm "#!/bin/sh\necho \"$*\" >> \"${OUT_DIR}/udevadm-calls\"\nexit 1\n")
run(chmod 755 ${stub}/udevadm)
execute_process(COMMAND test -S /run/udev/control RESULT_VARIABLE no_udev_socket)
foreach(step "postinst;configure" "postrm;remove" "postrm;purge" "postrm;upgrade")
  list(GET step 0 script)
  list(GET step 1 argument)
  file(REMOVE ${OUT_DIR}/udevadm-calls)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${stub}:/usr/bin:/bin" sh -e ${control}/${script} ${argument}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    fail("${script} ${argument} failed (${result}) with a failing udevadm: ${output}")
  endif()
  set(calls "")
  if(EXISTS ${OUT_DIR}/udevadm-calls)
    file(READ ${OUT_DIR}/udevadm-calls calls)
  endif()
  set(want "")
  if(no_udev_socket EQUAL 0 AND NOT argument STREQUAL "upgrade")
    set(want "control --reload-rules\ntrigger --subsystem-match=hidraw --action=change\n")
  endif()
  if(NOT calls STREQUAL want)
    fail("${script} ${argument} called udevadm with '${calls}', expected '${want}' (udev runs here: ${no_udev_socket} is 0)")
  endif()
endforeach()
