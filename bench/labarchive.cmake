# The lab's archive on a PostgreSQL of its own: uploading a run of 10^7 rows beside psql's \copy
# of the same CSV, opening a run of 10^6 rows from the archive beside Open Run Log of its file.
find_package(GTest REQUIRED) # the server of the tests' own, tests/testpostgres.h
cm_add_bench(labarchive_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/labarchive_bench.cpp
    LIBS cm_labarchive GTest::gtest)
