# Runs sticker_tool on bad input, none of which reaches a keyring or a vault: exit 2 with one
# error line naming what is missing; --help and --catalogue exit 0.
# cmake -DTOOL=... -DWORK=... -P sticker_tool_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_check.cmake)

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/not.png "plain text, no PNG signature")
file(WRITE ${WORK}/pw "pw\n")
set(V ${WORK}/no-vault)

expect_run_matching(0 "usage: sticker_tool" --help)
expect_run_matching(0 "\"catalogue-" --catalogue)
# Each row: the expected error's start, then the arguments ("|" between them).
set(cases
  "missing command"
  "unknown command --frobnicate|--frobnicate"
  "--put-blob needs --vault DIR|--put-blob|${WORK}/not.png"
  "--decorations needs --vault DIR|--decorations|Fox notes"
  "--put-blob needs --vault DIR|--password-file|${WORK}/pw|--put-blob|${WORK}/not.png"
  "--put-blob needs --password-file FILE|--vault|${V}|--put-blob|${WORK}/not.png"
  "--decorations needs --password-file FILE|--decorations|Fox|--vault|${V}"
  "--vault needs --password-file FILE|--vault|${V}"
  "--vault needs one of --decorations NOTE, --put-blob FILE.png|--vault|${V}|--password-file|${WORK}/pw"
  "--decorations and --put-blob go one at a time|--vault|${V}|--password-file|${WORK}/pw|--decorations|Fox|--put-blob|${WORK}/not.png"
  "--password-file needs a value|--vault|${V}|--password-file"
  "unknown option --name beside --vault|--vault|${V}|--password-file|${WORK}/pw|--name|x"
  "--name goes after --add FILE.png|--name|x"
  "--add takes FILE.png|--add"
  "--add takes FILE.png|--add|${WORK}/not.png|--title|x"
  "--list takes no argument|--list|x"
  "--export takes OUT.zip|--export"
  "--import takes IN.zip|--import"
  "--catalogue takes no argument|--catalogue|x"
  "${WORK}/not.png is not a PNG|--vault|${V}|--password-file|${WORK}/pw|--put-blob|${WORK}/not.png"
  "cannot read ${WORK}/none.png|--put-blob|${WORK}/none.png|--vault|${V}|--password-file|${WORK}/pw")
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" parts "${row}")
  list(POP_FRONT parts pattern)
  string(REGEX REPLACE "([][.+*?()^$])" "\\\\\\1" pattern "${pattern}")
  expect_run_matching(2 "${pattern}" ${parts})
endforeach()
