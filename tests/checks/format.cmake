# Runs clang-format over the tree's C++ sources without changing them; fails naming the files
# it would change.
set(folders platform calibration serial link options session chart graphfile runsummary runlog
    runs chargers ui app tools tests bench fuzz)
set(files "")
foreach(folder ${folders})
    file(GLOB_RECURSE found ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
    list(APPEND files ${found})
endforeach()
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no sources found below ${ROOT}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
    WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${errors}")
    list(REMOVE_DUPLICATES lines)
    string(REPLACE ";" "\n" lines "${lines}")
    message(FATAL_ERROR "not as clang-format writes them (run clang-format -i on them):\n${lines}")
endif()
message(STATUS "${count} sources as clang-format writes them")
