# The project's version as a header for the commands' --version, and the date the manual
# pages and the package changelog carry. string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it
# is set, so a release build gets the commit's date, the same on every run.
string(TIMESTAMP BROLVANE_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in
               ${CMAKE_BINARY_DIR}/generated/BrolvaneVersion.h @ONLY)
add_library(brolvane_version INTERFACE)
target_include_directories(brolvane_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
