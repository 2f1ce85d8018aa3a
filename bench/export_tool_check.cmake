# export_tool's answers to bad input: --help, then one-line errors with exit code 2 for an
# unknown option, format, engine, HTML mode or paper colour, a missing option and --view
# without its picture; a wrong password exits 3. Nothing is written for any of them.
# cmake -DTOOL=... -DBENCH=... -DWORK=... -P export_tool_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/pw "export tool check password\n")
file(WRITE ${WORK}/wrong "not the password\n")
file(WRITE ${WORK}/notes.json [=[[{"title": "Checked", "body": "Some words.\n"}]]=])
set(SAVED_TOOL ${TOOL})
set(TOOL ${BENCH})
run_tool(0 --make-notes ${WORK}/notes.json --vault ${WORK}/vault --password-file ${WORK}/pw)
string(REGEX MATCH "\"id\":\"([^\"]+)\"" _ "${out}")
set(note ${CMAKE_MATCH_1})
if(note STREQUAL "")
  message(FATAL_ERROR "vault_bench named no note:\n${out}")
endif()
set(TOOL ${SAVED_TOOL})

run_tool(0 --help)
expect("${out}" "usage: export_tool")
set(base --vault ${WORK}/vault --password-file ${WORK}/pw --note ${note} --out ${WORK}/out.pdf)
foreach(bad "--format;pdfx" "--format;pdf;--engine;raster" "--format;html;--html-mode;zip"
            "--format;pdf;--paper;red" "--format;pdf;--paper;#12345" "--format;pdf;--colour;x")
  run_tool(2 ${base} ${bad})
  expect("${err}" "export_tool: ")
endforeach()
run_tool(2 --vault ${WORK}/vault --format pdf)
expect("${err}" "missing option")
run_tool(2 --view ${WORK}/none.html)
expect("${err}" "--view needs --png")
run_tool(3 --vault ${WORK}/vault --password-file ${WORK}/wrong --note ${note} --format pdf --out ${WORK}/out.pdf)
if(EXISTS ${WORK}/out.pdf)
  message(FATAL_ERROR "a refused run wrote ${WORK}/out.pdf")
endif()
# The good run on the editor's colours writes the file.
run_tool(0 ${base} --format pdf --paper "#1E1E1E")
if(NOT EXISTS ${WORK}/out.pdf)
  message(FATAL_ERROR "export_tool --paper wrote no PDF")
endif()
