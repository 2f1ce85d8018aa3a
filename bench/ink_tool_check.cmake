# Runs ink_tool on good and damaged input: exit 0 with the file written, or exit 2 with one
# error line. cmake -DTOOL=... -DWORK=... -P ink_tool_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/tool_check.cmake)

# The first bytes of a file, in hexadecimal.
function(expect_magic file hex)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} was not written")
  endif()
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  file(READ ${file} head LIMIT ${bytes} HEX)
  if(NOT head STREQUAL hex)
    message(FATAL_ERROR "${file} starts with ${head}, expected ${hex}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(blob ${WORK}/sample.blob)

expect_run_matching(0 "usage: ink_tool" --help)
expect_run_matching(2 "unknown option --frobnicate" --render ${blob} ${WORK}/x.png --frobnicate 1)
expect_run_matching(0 "" --sample ${blob})
expect_run_matching(0 "\"kind\"" --dump ${blob})
# Every stored field shows: a stylus point's tilt, orientation and time stamp, a text box's styling.
foreach(field "\"tilt\":0.4" "\"orientation\":1.2" "\"timestamp\":\"8000\"" "\"fontFamily\":\"DejaVu Serif\""
              "\"fontWeight\":700" "\"italic\":true" "\"textAlign\":\"center\"")
  expect_run_matching(0 "${field}" --dump ${blob})
endforeach()
expect_run_matching(2 "bad arguments" --dump)

# A blob cut short after its first bytes, and one that is not there.
execute_process(COMMAND head -c 20 ${blob} OUTPUT_FILE ${WORK}/truncated.blob RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not cut the sample blob")
endif()
expect_run_matching(2 "InkBlobFormatException: truncated" --dump ${WORK}/truncated.blob)
expect_run_matching(2 "InkBlobFormatException: truncated" --render ${WORK}/truncated.blob ${WORK}/t.png)
expect_run_matching(2 "cannot read" --dump ${WORK}/missing.blob)

# Sizes the exporter refuses, and a bad number.
expect_run_matching(2 "The drawing is too large to export as an image \\(20000 x 20000 pixels"
           --render ${blob} ${WORK}/huge.png --width 20000 --height 20000)
expect_run_matching(2 "The drawing has no area" --render ${blob} ${WORK}/empty.png --width 0)
expect_run_matching(2 "bad value for --width" --render ${blob} ${WORK}/x.png --width wide)
if(EXISTS ${WORK}/huge.png OR EXISTS ${WORK}/t.png)
  message(FATAL_ERROR "a refused render left a file behind")
endif()

# Good renders: a 2000 x 1500 PNG (signature, then the IHDR chunk with the size), a JPEG, an SVG.
expect_run_matching(0 "" --render ${blob} ${WORK}/out.png --paper grid)
expect_magic(${WORK}/out.png "89504e470d0a1a0a0000000d49484452000007d0000005dc")
expect_run_matching(0 "" --jpeg ${blob} ${WORK}/out.jpg)
expect_magic(${WORK}/out.jpg "ffd8ff")
expect_run_matching(0 "" --svg ${blob} ${WORK}/out.svg)
file(READ ${WORK}/out.svg svg)
if(NOT svg MATCHES "<svg[^>]*width=\"2000\"" OR NOT svg MATCHES "<path ")
  message(FATAL_ERROR "--svg wrote no drawing:\n${svg}")
endif()
