# debian/changelog is the one place of the versions and the release dates, for every kind of
# build: sets SUMLET_VERSION, SUMLET_RELEASE_DATE (YYYY-MM-DD) and SUMLET_METAINFO_RELEASES.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
cmake_path(SET changelog NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
sumlet_read_changelog(${changelog})
