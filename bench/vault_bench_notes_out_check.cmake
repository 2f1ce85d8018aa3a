# vault_bench --check --notes-out: each note's line carries its index record's created and
# updated times as stored (here the times --make-notes gave, years apart from now), and a
# notes file that cannot be written is bad input (exit 2, one line saying which file).
# cmake -DTOOL=... -DWORK=... -P vault_bench_notes_out_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/pw "notes out check password\n")
file(WRITE ${WORK}/notes-to-make.json [=[{"notes": [
  {"title": "Old one", "body": "first", "created": 1500000000000, "updated": 1500000600000},
  {"title": "Older one", "body": "second", "created": 1400000000000, "updated": 1400000900000}]}]=])
run_tool(0 --make-notes ${WORK}/notes-to-make.json --vault ${WORK}/vault --password-file ${WORK}/pw)

run_tool(0 --check --vault ${WORK}/vault --password-file ${WORK}/pw --notes-out ${WORK}/notes.jsonl)
file(READ ${WORK}/notes.jsonl notes)
expect("${notes}" "\"title\":\"Old one\"[^\n]*\"created\":1500000000000,\"updated\":1500000600000")
expect("${notes}" "\"title\":\"Older one\"[^\n]*\"created\":1400000000000,\"updated\":1400000900000")

run_tool(2 --check --vault ${WORK}/vault --password-file ${WORK}/pw --notes-out ${WORK}/no/such/dir/notes.jsonl)
expect("${err}" "^vault_bench: cannot write [^\n]*/no/such/dir/notes.jsonl\n")
