# The bad-input checks of the bench tools (cmake -P scripts), named after ${TOOL}.
# expect_run_matching(code pattern args...): ${TOOL} args must exit with code. A failing exit
# prints exactly one line, "<tool>: " then pattern, on stderr; exit 0 prints output matching
# pattern. The output and error text are left in last_out and last_err.
# expect_run(code args...): the same with any error line and any output.
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

function(expect_run_matching code pattern)
  run_tool(${code} ${ARGN})
  get_filename_component(name ${TOOL} NAME)
  if(NOT code EQUAL 0)
    string(REGEX MATCHALL "\n" lines "${err}")
    list(LENGTH lines count)
    if(NOT count EQUAL 1 OR NOT err MATCHES "^${name}: ${pattern}")
      message(FATAL_ERROR "${name} ${ARGN}: expected one error line matching '${pattern}', got:\n${err}")
    endif()
  elseif(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${name} ${ARGN}: output does not match '${pattern}':\n${out}")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
  set(last_err "${err}" PARENT_SCOPE)
endfunction()

function(expect_run code)
  expect_run_matching(${code} "" ${ARGN})
  set(last_out "${last_out}" PARENT_SCOPE)
  set(last_err "${last_err}" PARENT_SCOPE)
endfunction()

# A vault tool's first checks: ${WORK} made anew with an empty folder and two password files
# ("password", and "blank" holding only a line end); then --help exits 0, and no option, an
# unknown one, --vault without its value, --vault without --password-file and a password file
# missing or blank each exit 2.
function(expect_vault_option_errors)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK}/empty)
  file(WRITE ${WORK}/password "secret\n")
  file(WRITE ${WORK}/blank "\n")
  expect_run(0 --help)
  expect_run(2)
  expect_run(2 --frobnicate)
  expect_run(2 --vault)
  expect_run(2 --vault ${WORK}/empty)
  expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/missing)
  expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/blank)
endfunction()
