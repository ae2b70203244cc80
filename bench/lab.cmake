# The lab's live side: 20 stations of 8 chargers into one broker, the Lab window listening.
if(CM_BUILD_GUI)
    cm_add_bench(lab_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/lab_bench.cpp LIBS cm_ui cm_labmqtt)
endif()
