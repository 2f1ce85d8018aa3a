# Runs knowledge_tool on bad input: exit 2 with one error line; --help exits 0.
# cmake -DTOOL=... -DWORK=... -P knowledge_tool_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_check.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/empty)
file(WRITE ${WORK}/password "secret\n")
file(WRITE ${WORK}/blank "\n")
set(AI --provider http://127.0.0.1:9/v1)

expect_run(0 --help)
expect_run(2)
expect_run(2 --frobnicate)
expect_run(2 --vault)
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/password)
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/missing ${AI})
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/blank ${AI})
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/password ${AI})
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/password --provider ftp://x)
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/password ${AI} --full --incremental)
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/password ${AI} --undo)
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/password ${AI} --granularity huge)
