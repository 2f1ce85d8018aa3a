# vault_bench --import over files the rules skip, a wide table and a long note (read whole
# by the editor's reader) and a note with front matter, a details block and an embed: exit 0,
# the skipped reported by name and reason, the front matter read as header fields, the
# details as a collapsible block and the embed as an embed; a vault that cannot take the
# notes: exit 1.
# cmake -DTOOL=... -DWORK=... -P vault_bench_import_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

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
file(WRITE ${WORK}/in/trip.md "---\ntitle: Trip plan\nsubtitle: Three days by the sea\nauthor_line: Ana\ntags: [travel]\n---\n\nIntro\n\n<details>\n<summary>Packing</summary>\nTowels and hats\n</details>\n\n![[Other note]]\n")

run_tool(0 --import ${WORK}/in --vault ${WORK}/vault --password-file ${WORK}/pw)
expect("${out}" "\"imported\":4,\"skipped\":2,\"failed\":0")
expect("${out}" "\"mismatches\":0")
# The front matter is the note's header, not text of its body.
expect("${out}" "\"with_header_fields\":1")
# Titled by its file name, as "Import Documents..." titles it.
expect("${out}" "\"titles\":\\[[^]]*\"trip\"")
expect("${out}" "\"block_types\":{\"collapsible\":1,\"embed\":1,")
if(out MATCHES "title: Trip plan|\"code_block\"")
  message(FATAL_ERROR "the front matter was read as text:\n${out}")
endif()
expect("${err}" "skipped latin1.md: not UTF-8")
expect("${err}" "skipped empty.md: empty")

# The notes folder replaced by a link: nothing can be stored, and the run fails.
file(REMOVE_RECURSE ${WORK}/vault/notes)
file(MAKE_DIRECTORY ${WORK}/elsewhere)
file(CREATE_LINK ${WORK}/elsewhere ${WORK}/vault/notes SYMBOLIC)
run_tool(1 --import ${WORK}/in --vault ${WORK}/vault --password-file ${WORK}/pw)
