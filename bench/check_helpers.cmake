# Helpers of the bench tools' checks (cmake -P scripts): run ${TOOL} and expect its exit code,
# and expect a pattern in a text. run_tool leaves the tool's output in out and err.
function(run_tool code)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL code)
    get_filename_component(name ${TOOL} NAME)
    message(FATAL_ERROR "${name} ${ARGN}: exit ${rc}, expected ${code}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "expected '${pattern}' in:\n${text}")
  endif()
endfunction()
