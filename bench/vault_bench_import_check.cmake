# vault_bench --import over files the rules skip, a table beyond the converter's bounds
# and a note longer than a note takes: exit 0, each reported by name and reason, the
# long one as truncated with the share kept; a vault that cannot take the notes: exit 1.
# cmake -DTOOL=... -DWORK=... -P vault_bench_import_check.cmake
function(run_import code dir vault)
  execute_process(COMMAND ${TOOL} --import ${dir} --vault ${vault} --password-file ${WORK}/pw
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL code)
    message(FATAL_ERROR "vault_bench --import ${dir}: exit ${rc}, expected ${code}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "expected '${pattern}' in:\n${text}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/in)
file(WRITE ${WORK}/pw "import check password\n")
file(WRITE ${WORK}/in/good.md "# Good\n\ntext\n")
file(WRITE ${WORK}/in/empty.md "  \n")
# Latin-1 bytes: not UTF-8.
string(ASCII 233 e_acute)
file(WRITE ${WORK}/in/latin1.md "caf${e_acute}\n")
string(REPEAT "a|" 400 header)
string(REPEAT "-|" 400 rule)
file(WRITE ${WORK}/in/wide.md "|${header}\n|${rule}\nx\n")
string(REPEAT "paragraph of the long note\n\n" 6000 long)
file(WRITE ${WORK}/in/long.md "${long}")

run_import(0 ${WORK}/in ${WORK}/vault)
expect("${out}" "\"imported\":2,\"skipped\":3,\"failed\":0,\"truncated\":1")
expect("${out}" "\"mismatches\":0")
expect("${out}" "\"file\":\"long.md\",\"reason\":\"only the first 5000 blocks were imported \\(8[0-9]\\.[0-9]% of the text\\)\",\"kept_fraction\":0\\.8")
expect("${out}" "\"file\":\"wide.md\",\"reason\":\"Markdown refused: a table row has 400 cells \\(at most 256\\)\"")
expect("${err}" "skipped latin1.md: not UTF-8")
expect("${err}" "skipped empty.md: empty")
expect("${err}" "truncated long.md: only the first 5000 blocks")

# The notes folder replaced by a link: nothing can be stored, and the run fails.
file(REMOVE_RECURSE ${WORK}/vault/notes)
file(MAKE_DIRECTORY ${WORK}/elsewhere)
file(CREATE_LINK ${WORK}/elsewhere ${WORK}/vault/notes SYMBOLIC)
run_import(1 ${WORK}/in ${WORK}/vault)
