# Runs sync_tool on good and bad input: exit 0 with its lines, 2 with one error line for bad
# input, 3 for an index sealed under another key.
# cmake -DTOOL=... -DWORK=... -P sync_tool_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_check.cmake)

function(expect_out pattern)
  if(NOT last_out MATCHES "${pattern}")
    message(FATAL_ERROR "sync_tool: output does not match ${pattern}:\n${last_out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(V ${WORK}/vault)
file(MAKE_DIRECTORY ${V}/notes/history)
file(WRITE ${V}/notes/a.json.enc "a")
file(WRITE ${V}/notes/b.json.enc "b")
file(WRITE ${V}/notes/history/old.json.enc "h")
file(WRITE ${V}/mk.json "{\"salt\":\"AAAAAAAAAAAAAAAAAAAAAA==\",\"iter\":1000,\"kdf\":\"pbkdf2-hmac-sha256\"}")
file(WRITE ${WORK}/pw "tool check pw\n")
file(WRITE ${WORK}/other-pw "another pw\n")
file(WRITE ${WORK}/empty-pw "")
file(WRITE ${WORK}/plain.json "{\"files\":{\"notes/a.json.enc\":{\"ts\":1,\"size\":1,\"hash\":\"ab\"},\"../up.sh\":{\"ts\":1}}}")
file(WRITE ${WORK}/broken.json "{\"files\":")

expect_run(0 --help)
expect_run(0 scan --help)
expect_run(2)
expect_run(2 frobnicate)
expect_run(2 scan)
expect_run(2 scan --vault)
expect_run(2 scan --vault ${WORK}/missing)
expect_run(2 scan --vault ${V} --colour)
expect_run(2 scan --vault ${V} --base ${WORK}/broken.json)
expect_run(2 index --vault ${V} --password-file ${WORK}/pw)
expect_run(2 index --vault ${V} --password-file ${WORK}/empty-pw --file ${WORK}/plain.json)
expect_run(2 index --vault ${V} --password-file ${WORK}/pw --file ${WORK}/missing.json)
expect_run(2 index --vault ${WORK} --password-file ${WORK}/pw --file ${WORK}/plain.json)
expect_run(2 seal-index --vault ${V} --password-file ${WORK}/pw --plain ${WORK}/broken.json --out ${WORK}/x)

# A first scan reads every file; with the base it saved, none; the history folder never counts.
expect_run(0 scan --vault ${V} --save-base)
expect_out("new\tnotes/a.json.enc\t1\t")
expect_out("scan: 2 files, 0 hashed again, 2 new, 0 reused, 0 deleted")
file(REMOVE ${V}/notes/b.json.enc)
expect_run(0 scan --vault ${V})
expect_out("reused\tnotes/a.json.enc\t1\t")
expect_out("deleted\tnotes/b.json.enc\t0\t-")
expect_out("scan: 1 files, 0 hashed again, 0 new, 1 reused, 1 deleted")

# A sealed index reads back with its outside key dropped; under another password it is refused.
expect_run(0 seal-index --vault ${V} --password-file ${WORK}/pw --plain ${WORK}/plain.json --out ${WORK}/sealed.json)
expect_run(0 index --vault ${V} --password-file ${WORK}/pw --file ${WORK}/sealed.json)
expect_out("entry\tnotes/a.json.enc\t1\t1\tab\talive")
expect_out("dropped\t\"../up.sh\"")
expect_out("index: 1 entries, 1 dropped")
expect_run(3 index --vault ${V} --password-file ${WORK}/other-pw --file ${WORK}/sealed.json)
if(NOT last_err MATCHES "Remote index cannot be decrypted with this vault's key; sync stopped, nothing changed")
  message(FATAL_ERROR "sync_tool: the refused index said:\n${last_err}")
endif()
# A plain index (not sealed) is read as it is.
expect_run(0 index --vault ${V} --password-file ${WORK}/other-pw --file ${WORK}/plain.json)
expect_out("index: 1 entries, 1 dropped")

# The merges: bad input is 2, a merge that gives up 1, two tag graphs merge into one file.
file(WRITE ${WORK}/tags-l.json "{\"tags\":{\"a\":{\"n\":\"A\"}}}")
file(WRITE ${WORK}/tags-r.json "{\"tags\":{\"b\":{\"n\":\"B\"}}}")
file(WRITE ${WORK}/tags-bad.json "{\"tags\":[]}")
expect_run(2 merge-tags --remote ${WORK}/tags-r.json --out ${WORK}/tags-o.json)
expect_run(2 merge-tags --local ${WORK}/missing.json --remote ${WORK}/tags-r.json --out ${WORK}/tags-o.json)
expect_run(2 merge-tags --local ${WORK}/tags-l.json --remote ${WORK}/tags-r.json --out ${WORK}/tags-o.json --kind colours)
expect_run(1 merge-tags --local ${WORK}/tags-bad.json --remote ${WORK}/tags-r.json --out ${WORK}/tags-o.json)
expect_run(0 merge-tags --local ${WORK}/tags-l.json --remote ${WORK}/tags-r.json --out ${WORK}/tags-o.json)
file(READ ${WORK}/tags-o.json merged)
if(NOT merged MATCHES "\"a\":\\{\"n\":\"A\"\\}" OR NOT merged MATCHES "\"b\":\\{\"n\":\"B\"\\}")
  message(FATAL_ERROR "sync_tool merge-tags: the merged file lacks a side's tag:\n${merged}")
endif()
expect_run(2 merge-note --vault ${WORK}/missing --password-file ${WORK}/pw --local a --remote b --out c)
expect_run(2 merge-note --vault ${V} --password-file ${WORK}/pw --local ${WORK}/missing.json --remote ${WORK}/missing.json --out ${WORK}/note-o.json)

# The store command: bad input is 2 with one line; a file goes through a shared folder and back.
set(R ${WORK}/store-root)
file(MAKE_DIRECTORY ${R})
file(WRITE ${WORK}/note.txt "a note 中")
expect_run(0 store --help)
expect_run(2 store)
expect_run(2 store ls v)
expect_run(2 store --folder ${R} --webdav http://127.0.0.1:9/dav/ ls v)
expect_run(2 store --folder ${WORK}/missing ls v)
expect_run(2 store --folder ${R} frobnicate v)
expect_run(2 store --folder ${R} ls ..)
expect_run(2 store --folder ${R} ls a/b)
expect_run(2 store --folder ${R} get v ../../etc/passwd ${WORK}/x)
expect_run(2 store --folder ${R} get v /etc/passwd ${WORK}/x)
expect_run(2 store --folder ${R} put v notes/a.txt ${WORK}/missing.txt)
expect_run(2 store --folder ${R} rm v)
expect_run(2 store --folder ${R} index v --if-match x)
expect_run(2 store --folder ${R} --user u ls v)
expect_run(2 store --webdav file:///etc --user u --password-file ${WORK}/pw ls v)
expect_run(2 store --webdav http://127.0.0.1:9/dav/ --user u ls v)
expect_run(2 store --webdav http://127.0.0.1:9/dav/ --user u --password-file ${WORK}/empty-pw ls v)
# Nothing listens on port 9: a failure of the work, not of the input.
expect_run(1 store --webdav http://127.0.0.1:9/dav/ --user u --password-file ${WORK}/pw ls v)
if(NOT last_err MATCHES "^sync_tool: PROPFIND v/ => network error")
  message(FATAL_ERROR "sync_tool store: the refused connection said:\n${last_err}")
endif()
expect_run(0 store --folder ${R} put v "notes/a b.txt" ${WORK}/note.txt)
expect_run(0 store --folder ${R} ls v notes)
expect_out("^a b.txt\n$")
expect_run(0 store --folder ${R} get v "notes/a b.txt" ${WORK}/back/note.txt)
file(READ ${WORK}/back/note.txt back)
if(NOT back STREQUAL "a note 中")
  message(FATAL_ERROR "sync_tool store: the file came back as:\n${back}")
endif()
expect_run(0 store --folder ${R} index v)
expect_out("^index: none\n$")
expect_run(0 store --folder ${R} index v --write ${WORK}/plain.json)
expect_run(0 store --folder ${R} index v)
expect_out("^etag\t[0-9a-f]+\n\\{\"files\"")
expect_run(1 store --folder ${R} index v --write ${WORK}/plain.json --if-match stale)
expect_run(0 store --folder ${R} rm v "notes/a b.txt")
expect_run(0 store --folder ${R} ls v notes)
expect_out("^$")

# round, edit and history: input refused before any vault opens, one line saying why.
set(E ${WORK}/empty-device)
set(S ${WORK}/empty-store)
set(NOT_VAULT ${WORK}/not-a-vault)
file(MAKE_DIRECTORY ${E} ${S} ${NOT_VAULT})
file(WRITE ${NOT_VAULT}/notes.txt "mine")
set(dav "--webdav http://127.0.0.1:9/dav/ --user u --server-password-file ${WORK}/pw")
set(refused
  "round --password-file ${WORK}/pw --folder ${S}|--vault is required"
  "round --vault ${WORK}/missing --password-file ${WORK}/pw --folder ${S}|not a folder: "
  "round --vault ${E} --password-file ${WORK}/empty-pw --folder ${S}|no vault password"
  "round --vault ${E} --password-file ${WORK}/pw|give --webdav URL or --folder DIR"
  "round --vault ${E} --password-file ${WORK}/pw --folder ${S} ${dav}|give --webdav URL or --folder DIR"
  "round --vault ${E} --password-file ${WORK}/pw --webdav http://127.0.0.1:9/dav/ --user u|--webdav needs --user and --server-password-file"
  "round --vault ${E} --password-file ${WORK}/pw --webdav ftp://127.0.0.1/dav/ --user u --server-password-file ${WORK}/pw|not an http or https address"
  "round --vault ${E} --password-file ${WORK}/pw --folder ${S} --pin ab|--pin go with --webdav"
  "round --vault ${E} --password-file ${WORK}/pw --folder ${WORK}/missing|not a folder: "
  "round --vault ${NOT_VAULT} --password-file ${WORK}/pw --folder ${S}|not a vault \\(no mk.json\\) and not empty"
  "round --vault ${E} --password-file ${WORK}/pw --folder ${S}|the store holds 0 vaults. name one with --vault-id"
  "round --vault ${E} --password-file ${WORK}/pw --folder ${S} --vault-id ../up|not a vault id: ../up"
  "round --vault ${E} --password-file ${WORK}/pw --folder ${S} --vault-id nothing-here|the store's vault nothing-here has no mk.json"
  "round --vault ${E} --password-file ${WORK}/pw --folder ${S} --confirm|unknown argument --confirm"
  "edit --vault ${V} --password-file ${WORK}/pw --note n --block 0|--text is required"
  "edit --vault ${V} --password-file ${WORK}/pw --note n --block -1 --text t|--block is a root block's place, the first 0: -1"
  "edit --vault ${V} --password-file ${WORK}/pw --note n --block two --text t|--block is a root block's place"
  "edit --vault ${NOT_VAULT} --password-file ${WORK}/pw --note n --block 0 --text t|not a vault \\(no mk.json\\)"
  "history --vault ${V} --password-file ${WORK}/pw|--note is required"
  "history --vault ${NOT_VAULT} --password-file ${WORK}/pw --note n|not a vault \\(no mk.json\\)")
foreach(row ${refused})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 command)
  list(GET parts 1 why)
  separate_arguments(command)
  expect_run(2 ${command})
  if(NOT last_err MATCHES "${why}")
    message(FATAL_ERROR "sync_tool ${command}: expected '${why}', said:\n${last_err}")
  endif()
endforeach()
# Refused input leaves the folders as they were: no key file fetched, nothing written.
file(GLOB_RECURSE left ${E}/* ${S}/*)
file(READ ${NOT_VAULT}/notes.txt mine)
if(left OR NOT mine STREQUAL "mine")
  message(FATAL_ERROR "refused rounds wrote: ${left}")
endif()
expect_run(0 round --help)
expect_out("round --vault DIR --password-file F \\(--webdav URL")
