# The vaults the bench makes hold documents the note schema validator takes: the generated
# notes of the main mode (headings, paragraphs, bulleted, numbered and to-do lists) and the
# notes --make-notes makes from Markdown, each scanned as valid with no problem reported.
# cmake -DTOOL=... -DWORK=... -P vault_bench_made_notes_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/pw "made notes check password\n")

run_tool(0 --vault ${WORK}/generated --notes 12 --password-file ${WORK}/pw)
run_tool(0 --scan --vault ${WORK}/generated --password-file ${WORK}/pw)
expect("${out}" "\"problems\":\\[\\],\"notes\":12,\"valid\":12,\"legacy\":0,\"invalid\":0,\"unreadable\":0")

file(WRITE ${WORK}/notes-to-make.json [=[[
  {"title": "Lists", "body": "# Lists\n\n- one\n- two\n  - nested\n\n1. first\n2. second\n\n- [ ] to do\n- [x] done\n"},
  {"title": "Plain", "body": "A paragraph.\n\n> a quote\n\n```\ncode\n```\n"}]]=])
run_tool(0 --make-notes ${WORK}/notes-to-make.json --vault ${WORK}/made --password-file ${WORK}/pw)
run_tool(0 --scan --vault ${WORK}/made --password-file ${WORK}/pw)
expect("${out}" "\"problems\":\\[\\],\"notes\":2,\"valid\":2,\"legacy\":0,\"invalid\":0,\"unreadable\":0")

# A note with an attachment: its bytes stored under the name its body shows; --check reads it.
file(WRITE ${WORK}/picture.png "not really a picture, but bytes all the same")
file(WRITE ${WORK}/with-attachment.json "[{\"title\": \"Picture\", \"body\": \"![a picture;align=center](att://picture.png)\\n\", \"attachments\": [{\"name\": \"picture.png\", \"file\": \"${WORK}/picture.png\"}]}]")
run_tool(0 --make-notes ${WORK}/with-attachment.json --vault ${WORK}/attached --password-file ${WORK}/pw)
run_tool(0 --check --vault ${WORK}/attached --password-file ${WORK}/pw)
expect("${out}" "\"attachments_read\":1")
# An attachment whose file does not exist is bad input, and the vault is not touched.
file(WRITE ${WORK}/missing-attachment.json "[{\"title\": \"Gone\", \"attachments\": [{\"name\": \"x.png\", \"file\": \"${WORK}/no-such-file.png\"}]}]")
run_tool(2 --make-notes ${WORK}/missing-attachment.json --vault ${WORK}/attached --password-file ${WORK}/pw)

# A note with a sticky note stored in its meta still scans as valid; a decoration without an id
# is bad input.
file(WRITE ${WORK}/decorated.json [=[[{"title": "Decorated", "body": "Some words.\n",
  "decorations": [{"id": "d1", "kind": "sticky_note", "resource_id": "yellow",
    "anchor": {"rel": "free", "dx": 120, "dy": 80}, "transform": {"scale": 1.0}}]}]]=])
run_tool(0 --make-notes ${WORK}/decorated.json --vault ${WORK}/decorated --password-file ${WORK}/pw)
run_tool(0 --scan --vault ${WORK}/decorated --password-file ${WORK}/pw)
expect("${out}" "\"problems\":\\[\\],\"notes\":1,\"valid\":1,\"legacy\":0,\"invalid\":0,\"unreadable\":0")
file(WRITE ${WORK}/bad-decoration.json [=[[{"title": "Bad", "decorations": [{"kind": "sticky_note"}]}]]=])
run_tool(2 --make-notes ${WORK}/bad-decoration.json --vault ${WORK}/decorated --password-file ${WORK}/pw)
