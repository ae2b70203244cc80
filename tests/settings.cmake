# Registry layer, stored port settings, port list and the port setup dialog.
cm_add_test(platform_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_registry.cpp LIBS cm_platform Qt6::Core)
