# Libraries of the editor: cairo draws (and finds Liberation Sans through fontconfig), libpng
# with zlib decodes the embedded images, Xlib embeds the window. The PNGs are compiled into
# the library, so the plug-in needs no files beside it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUSTRANA_GUI REQUIRED IMPORTED_TARGET cairo libpng x11)
find_package(ZLIB REQUIRED)
target_link_libraries(lustrana_editor PUBLIC PkgConfig::LUSTRANA_GUI ZLIB::ZLIB)

# The images go into the library in pages of a few frames each, so that the editor decodes
# the frames it shows and not whole film strips: lustrana-embed lays resources/<id>.png and
# <id>@2x.png (strips of the given frame counts) out as PNG pages in embedded/ and writes
# embedded/images.cpp, which places them with the assembler's .incbin (hidden symbols,
# read-only data) and holds their table.
set(LUSTRANA_IMAGES 101:1 104:2 105:2 106:261 107:261 108:261 109:61 110:2 111:261)
pkg_check_modules(LUSTRANA_PNG REQUIRED IMPORTED_TARGET libpng)
add_executable(lustrana-embed ${CMAKE_SOURCE_DIR}/tools/artwork/embed/main.cpp)
target_include_directories(lustrana-embed PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(lustrana-embed PRIVATE PkgConfig::LUSTRANA_PNG)
set(LUSTRANA_EMBED_DIR ${CMAKE_BINARY_DIR}/embedded)
set(LUSTRANA_EMBED_SOURCE ${LUSTRANA_EMBED_DIR}/images.cpp)
set(pngs "")
foreach(image ${LUSTRANA_IMAGES})
  string(REGEX REPLACE ":.*" "" id ${image})
  list(APPEND pngs ${CMAKE_SOURCE_DIR}/resources/${id}.png)
  if(EXISTS ${CMAKE_SOURCE_DIR}/resources/${id}@2x.png)
    list(APPEND pngs ${CMAKE_SOURCE_DIR}/resources/${id}@2x.png)
  endif()
endforeach()
add_custom_command(OUTPUT ${LUSTRANA_EMBED_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUSTRANA_EMBED_DIR}
  COMMAND $<TARGET_FILE:lustrana-embed> ${LUSTRANA_EMBED_DIR} ${CMAKE_SOURCE_DIR}/resources ${LUSTRANA_IMAGES}
  DEPENDS lustrana-embed ${pngs}
  COMMENT "Laying out the editor's images in pages" VERBATIM)
target_sources(lustrana_editor PRIVATE ${LUSTRANA_EMBED_SOURCE})

# The artwork generator, built on request only: cmake --build . --target lustrana-artwork,
# then ./lustrana-artwork <source>/resources
file(GLOB LUSTRANA_ARTWORK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/artwork/*.cpp)
add_executable(lustrana-artwork EXCLUDE_FROM_ALL ${LUSTRANA_ARTWORK_SOURCES})
target_include_directories(lustrana-artwork PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(lustrana-artwork PRIVATE PkgConfig::LUSTRANA_GUI)

# The window tests click through XTest; their targets exist only once tests/ is read.
pkg_check_modules(LUSTRANA_XTEST IMPORTED_TARGET xtst)
function(lustrana_link_window_tests)
  foreach(test editor_window_test editor_zoom_test)
    if(TARGET ${test} AND TARGET PkgConfig::LUSTRANA_XTEST)
      target_link_libraries(${test} PRIVATE PkgConfig::LUSTRANA_XTEST)
      target_compile_definitions(${test} PRIVATE LUSTRANA_HAVE_XTEST=1)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lustrana_link_window_tests)
