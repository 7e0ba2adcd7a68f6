# Runs an example that writes a PDF, then checks the file with qpdf; and that the example
# reports a PDF it cannot create (an engine error, status 1) and a missing argument (its
# usage, status 2); and that with --pdfa it writes the same pages as PDF/A-1b, which the
# clause checker CHECKER (tests/support/pdfa_check.py) and the readers take:
#   cmake -DEXAMPLE=<program> -DOUTPUT=<file.pdf> -DPAGES=<n> -DCHECKER=<pdfa_check.py>
#         -P RunExample.cmake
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
execute_process(COMMAND ${EXAMPLE} ${OUTPUT}.missing/out.pdf RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "^E[A-Za-z]+Error: ")
    message(FATAL_ERROR "${EXAMPLE} into a missing folder: status ${rc}, said:\n${err}")
endif()
execute_process(COMMAND ${EXAMPLE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "^usage: ")
    message(FATAL_ERROR "${EXAMPLE} without arguments: status ${rc}, said:\n${err}")
endif()
if(CHECKER)
    set(archival ${OUTPUT}.pdfa.pdf)
    file(REMOVE ${archival})
    execute_process(COMMAND ${EXAMPLE} ${archival} --pdfa RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${EXAMPLE} ${archival} --pdfa failed (${rc})")
    endif()
    execute_process(COMMAND qpdf --show-npages ${archival} OUTPUT_VARIABLE archivalPages
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT archivalPages EQUAL PAGES)
        message(FATAL_ERROR "${archival} has ${archivalPages} pages, expected ${PAGES}")
    endif()
    execute_process(COMMAND /usr/bin/python3 ${CHECKER} --readers ${archival} RESULT_VARIABLE rc
                    OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${archival} is not PDF/A-1b:\n${out}")
    endif()
endif()
message(STATUS "${OUTPUT}: qpdf --check passed, ${pages} pages; errors reported")
