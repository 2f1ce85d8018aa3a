# Runs typing_crash_bench on bad arguments: exit 2 with one error line each; --help exits 0.
# cmake -DTOOL=... -DWORK=... -P typing_crash_bench_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_check.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/busy)
file(WRITE ${WORK}/busy/something "x")

expect_run_matching(0 "usage: typing_crash_bench" --help)
expect_run_matching(2 "--work DIR is required")
expect_run_matching(2 "unknown argument --frobnicate" --work ${WORK}/w --frobnicate 1)
expect_run_matching(2 "missing value after --kills" --work ${WORK}/w --kills)
expect_run_matching(2 "bad value for --kills: none" --work ${WORK}/w --kills none)
expect_run_matching(2 "bad value for --key-ms: 5" --work ${WORK}/w --key-ms 5)
expect_run_matching(2 "--min-s is larger than --max-s" --work ${WORK}/w --min-s 9 --max-s 3)
expect_run_matching(2 "--work must not exist or be empty" --work ${WORK}/busy)
expect_run_matching(2 "child: bad arguments" --child only-one)
if(EXISTS ${WORK}/w)
  message(FATAL_ERROR "a refused run left ${WORK}/w behind")
endif()
