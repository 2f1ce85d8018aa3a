# Runs reminder_tool on bad input: exit 2 with one error line; --help exits 0.
# cmake -DTOOL=... -DWORK=... -P reminder_tool_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_check.cmake)

expect_vault_option_errors()
expect_run_matching(2 "${WORK}/empty holds no vault" --vault ${WORK}/empty --password-file ${WORK}/password)
expect_run(2 --serve-notifications)
expect_run(2 --serve-notifications a b)
expect_run(2 --vault ${WORK}/empty --password-file ${WORK}/password --remind-note)
expect_run_matching(2 "MS must be a positive" --vault ${WORK}/empty --password-file ${WORK}/password --add-reminder T soon)
