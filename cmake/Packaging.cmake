# Installing and packaging. cmake --install puts the VST 2.4 plug-in under lib/lxvst,
# Lustrana.lv2 under lib/lv2, Lustrana.vst3 under lib/vst3 and Lustrana.clap under lib/clap of
# the prefix; cpack -G DEB (in the build directory) makes a Debian package of the same,
# installed under /usr. A 32-bit Lustrana.so built with
# cmake/i386.cmake can go into the package beside the 64-bit plug-in:
#   cmake -DLUSTRANA_PLUGIN32=/path/to/build32/Lustrana.so ..
# (it then needs the :i386 variants of libcairo2, libpng16-16 and libx11-6 on the machine).
set(LUSTRANA_PLUGIN32 "" CACHE FILEPATH "A 32-bit Lustrana.so to install beside the 64-bit plug-in")
if(LUSTRANA_PLUGIN32)
  install(FILES ${LUSTRANA_PLUGIN32} DESTINATION lib/lxvst)
endif()
# The 32-bit build's VST3 library goes into the same bundle, beside the 64-bit one; by default
# the one the 32-bit build beside LUSTRANA_PLUGIN32 wrote.
set(LUSTRANA_VST3_PLUGIN32 "" CACHE FILEPATH "A 32-bit Lustrana.vst3/Contents/i386-linux/Lustrana.so to install into the bundle")
set(vst3_plugin32 "${LUSTRANA_VST3_PLUGIN32}")
if(NOT vst3_plugin32 AND LUSTRANA_PLUGIN32)
  get_filename_component(build32 ${LUSTRANA_PLUGIN32} DIRECTORY)
  if(EXISTS ${build32}/Lustrana.vst3/Contents/i386-linux/Lustrana.so)
    set(vst3_plugin32 ${build32}/Lustrana.vst3/Contents/i386-linux/Lustrana.so)
  endif()
endif()
if(vst3_plugin32 AND TARGET lustrana_vst3)
  install(FILES ${vst3_plugin32} DESTINATION lib/vst3/Lustrana.vst3/Contents/i386-linux)
endif()

# The licence: GPL-3.0-or-later, stated in the form Debian packages carry it.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION share/doc/lustrana)

set(CPACK_PACKAGE_NAME lustrana)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VENDOR "lustranafx.eu")
set(CPACK_PACKAGE_CONTACT "lustranafx.eu")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lustrana, a stereo plate reverb (VST 2.4, VST3, LV2 and CLAP plug-ins)")
set(CPACK_PACKAGE_DESCRIPTION
  "The impulse response of a suspended metal plate, synthesised from noise and convolved with the plate feed, with a tube input stage, filters, modulation and its own editor.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libcairo2 (>= 1.16), libpng16-16 (>= 1.6), libx11-6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_ENHANCES "ardour, jalv, carla, qtractor")
include(CPack)
