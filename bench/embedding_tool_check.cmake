# Runs embedding_tool on bad input: exit 2 with one error line; --help exits 0.
# cmake -DTOOL=... -DWORK=... -P embedding_tool_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_check.cmake)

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
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/password)
expect_run(2 --vault ${WORK}/no/such --password-file ${WORK}/password)
