# tabulon_sqlite: SQLite for every layer that uses it. Linked from the system's static
# archive where there is one (Debian's libsqlite3-dev ships it): a program then resolves
# none of the shared library's symbols as it starts (about a million instructions of every
# tabulon-cli run); else the shared library.
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)
find_library(TABULON_SQLITE_ARCHIVE NAMES libsqlite3.a)
add_library(tabulon_sqlite INTERFACE)
if(TABULON_SQLITE_ARCHIVE)
  target_include_directories(tabulon_sqlite INTERFACE ${SQLite3_INCLUDE_DIRS})
  target_link_libraries(tabulon_sqlite INTERFACE ${TABULON_SQLITE_ARCHIVE} Threads::Threads m ${CMAKE_DL_LIBS})
else()
  target_link_libraries(tabulon_sqlite INTERFACE SQLite::SQLite3)
endif()
