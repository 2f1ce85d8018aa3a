# Runs embedding_tool on bad input: exit 2 with one error line; --help exits 0.
# cmake -DTOOL=... -DWORK=... -P embedding_tool_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_check.cmake)

expect_vault_option_errors()
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/password)
expect_run(2 --vault ${WORK}/no/such --password-file ${WORK}/password)
