# Runs an example that writes a PDF, then checks the file with qpdf:
#   cmake -DEXAMPLE=<program> -DOUTPUT=<file.pdf> -DPAGES=<n> -P RunExample.cmake
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${EXAMPLE} ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXAMPLE} failed (${rc})")
endif()
execute_process(COMMAND qpdf --check ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qpdf --check ${OUTPUT} failed (${rc}):\n${out}")
endif()
execute_process(COMMAND qpdf --show-npages ${OUTPUT} RESULT_VARIABLE rc OUTPUT_VARIABLE pages
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT pages EQUAL PAGES)
    message(FATAL_ERROR "${OUTPUT} has ${pages} pages, expected ${PAGES}")
endif()
message(STATUS "${OUTPUT}: qpdf --check passed, ${pages} pages")
