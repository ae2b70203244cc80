# The platform layers: saving a file whole.
cm_add_test(platform_safesave_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_safesave_test.cpp
    LIBS cm_platform Qt6::Core)
# Whether another program runs on the same settings.
cm_add_test(platform_instance_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_instancelock_test.cpp
    LIBS cm_platform Qt6::Core)
# Rows of text made on several threads and written in order.
cm_add_test(platform_rowblocks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_rowblocks_test.cpp
    LIBS cm_platform Qt6::Core TSAN)
