# The project's version as a header for the commands' --version, and the dates the sources
# carry: the commit's time (SOURCE_DATE_EPOCH when it is set; in a source release, the time
# git archive wrote into source-date.txt), so that no build embeds the day it was built.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(BROLVANE_SOURCE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE BROLVANE_SOURCE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE git_status)
    if(git_status EQUAL 0)
        # A new commit configures again, so the date follows it.
        execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute
                                --git-path logs/HEAD
                        OUTPUT_VARIABLE git_head_log OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(EXISTS ${git_head_log})
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_head_log})
        endif()
    else()
        file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/source-date.txt BROLVANE_SOURCE_EPOCH LIMIT_COUNT 1)
    endif()
endif()
if(NOT BROLVANE_SOURCE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "No commit time: set SOURCE_DATE_EPOCH")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${BROLVANE_SOURCE_EPOCH})

# The date the manual pages and the package changelog carry.
string(TIMESTAMP BROLVANE_RELEASE_DATE "%Y-%m-%d" UTC)
# The extractor's log header, in the form of __DATE__ and __TIME__ ("Jan  3 2027", "18:30:00").
string(TIMESTAMP BROLVANE_SOURCE_DAY "%d" UTC)
string(REGEX REPLACE "^0" " " BROLVANE_SOURCE_DAY ${BROLVANE_SOURCE_DAY})
string(TIMESTAMP BROLVANE_SOURCE_DATE "%b ${BROLVANE_SOURCE_DAY} %Y" UTC)
string(TIMESTAMP BROLVANE_SOURCE_TIME "%H:%M:%S" UTC)

configure_file(${CMAKE_CURRENT_LIST_DIR}/Version.h.in
               ${CMAKE_BINARY_DIR}/generated/BrolvaneVersion.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/SourceDate.h.in
               ${CMAKE_BINARY_DIR}/generated/BrolvaneSourceDate.h @ONLY)
add_library(brolvane_version INTERFACE)
target_include_directories(brolvane_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
