# `docs`: the HTML reference of the exports, made by Doxygen from the header's comments
# (through docs/header_filter.py) into build/docs/html. Only when Doxygen is installed
# (scripts/install-deps.sh --docs).
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/docs/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/docs/Doxyfile
    COMMAND ${CMAKE_COMMAND} -E echo "Reference: ${PROJECT_BINARY_DIR}/docs/html/index.html"
    DEPENDS ${PROJECT_SOURCE_DIR}/include/zepcore.h ${PROJECT_SOURCE_DIR}/docs/header_filter.py
    VERBATIM)
endif()
