# Registry layer, stored port settings, port list and the port setup dialog.
cm_add_test(platform_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_registry_test.cpp
    LIBS cm_platform Qt6::Core)
cm_add_test(settings_port SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_portsettings_test.cpp
    LIBS cm_serial)
cm_add_test(settings_dialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_comsetup_test.cpp
    LIBS cm_ui cm_link util GUI)
# The dialog offers the simulator's port while it runs.
if(TARGET settings_dialog AND TARGET chargetool)
    target_compile_definitions(settings_dialog PRIVATE CHARGETOOL="$<TARGET_FILE:chargetool>")
    add_dependencies(settings_dialog chargetool)
endif()
