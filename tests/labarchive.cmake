# The lab's archive against a PostgreSQL that each test program starts of its own
# (tests/testpostgres.h): the schema, uploads (again, replaced, hostile names, every number back),
# the waiting queue while the server is away, listing and fetching, chargetool upload, and the
# Runs window's Lab source.
cm_add_test(labarchive_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/labarchive_archiveupload_test.cpp
    LIBS cm_labarchive)
cm_add_test(labarchive_uploader_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/labarchive_runuploader_test.cpp
    LIBS cm_labarchive)
cm_add_test(labarchive_tool_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/testtools.cpp ${CMAKE_CURRENT_LIST_DIR}/tools_upload_test.cpp
    LIBS cm_labarchive cm_link cm_platform Qt6::Core)
if(TARGET labarchive_tool_test)
    target_compile_definitions(labarchive_tool_test PRIVATE CHARGETOOL_PATH="$<TARGET_FILE:chargetool>")
    add_dependencies(labarchive_tool_test chargetool)
endif()
cm_add_test(labarchive_runswindow_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_RunsForm_lab_test.cpp
    LIBS cm_ui cm_labarchive
    GUI)
cm_add_test(labarchive_list_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/labarchive_archivelist_test.cpp
    LIBS cm_labarchive)
