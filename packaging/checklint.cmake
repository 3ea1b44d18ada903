# Runs a checker on what the package holds, failing on any complaint:
#   TOOL=lintian       on the .deb that the test padscope_package made (DEB),
#                      failing on errors and on warnings other than KEPT
#                      (a list of tags, each documented in packaging/README.md);
#   TOOL=appstreamcli  validate --no-net on the AppStream metadata (FILE) and,
#                      given ROOT (the unpacked package), validate-tree there.
# Where the checker is not installed the test is skipped, and says so.
#   cmake -DTOOL=... [-DDEB=... -DKEPT=...] [-DFILE=... -DROOT=...] -P checklint.cmake

cmake_minimum_required(VERSION 3.16)

find_program(checker ${TOOL})
if(NOT checker)
  message("SKIPPED: ${TOOL} not found, so nothing was checked; install ${TOOL} (scripts/setup.sh test does)")
  return()
endif()

if(TOOL STREQUAL "lintian")
  if(NOT EXISTS "${DEB}")
    message(FATAL_ERROR "no package at ${DEB}")
  endif()
  execute_process(COMMAND ${checker} --tag-display-limit 0 ${DEB}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  message("${output}")
  string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" complaints "${output}")
  set(refused "")
  foreach(line ${complaints})
    string(STRIP "${line}" line)
    if(line MATCHES "^W: [^ ]+: ([^ ]+)")
      set(tag ${CMAKE_MATCH_1})
      if(tag IN_LIST KEPT)
        continue()
      endif()
    endif()
    string(APPEND refused "${line}\n")
  endforeach()
  if(refused OR NOT (result EQUAL 0 OR result EQUAL 1))
    message(FATAL_ERROR "lintian (exit ${result}):\n${refused}${errors}")
  endif()
elseif(TOOL STREQUAL "appstreamcli")
  execute_process(COMMAND ${checker} validate --no-net ${FILE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message("${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate --no-net ${FILE} (exit ${result}):\n${output}")
  endif()
  # As installed, beside the desktop entry it names as launchable.
  if(ROOT)
    execute_process(COMMAND ${checker} validate-tree --no-net ${ROOT}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    message("${output}")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "appstreamcli validate-tree --no-net ${ROOT} (exit ${result}):\n${output}")
    endif()
  endif()
else()
  message(FATAL_ERROR "TOOL is lintian or appstreamcli, not '${TOOL}'")
endif()
