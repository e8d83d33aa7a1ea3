# The SDK a player team takes: `cmake --install <build> --prefix DIR` lays out
#   bin/      OrvaDX11Renderer.dll, the development OrvaCommon.dll (a stand-in)
#   include/  the public headers
#   lib/      OrvaDX11Renderer.lib (MSVC), libOrvaDX11Renderer.dll.a (mingw),
#             OrvaCommon.def (the exports of a GCC-built host library),
#             cmake/OrvaDX11Renderer/ (find_package, target Orva::DX11Renderer)
#   share/doc/OrvaDX11Renderer/  the host guide and its examples
include(CMakePackageConfigHelpers)

set(ORVA_SDK_VERSION 1.0.0)
set(ORVA_SDK_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ORVA_SDK_DEF ${ORVA_SDK_DIR}/OrvaDX11Renderer.def)

# MSVC's linker takes a short-format import library; llvm-dlltool writes one
# from the module-definition file.
find_program(ORVA_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(ORVA_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/OrvaDX11Renderer.lib)
add_custom_command(OUTPUT ${ORVA_MSVC_IMPLIB}
  COMMAND ${ORVA_DLLTOOL} -m i386:x86-64 -d ${ORVA_SDK_DEF} -l ${ORVA_MSVC_IMPLIB}
  DEPENDS ${ORVA_SDK_DEF}
  COMMENT "Import library for MSVC: OrvaDX11Renderer.lib"
  VERBATIM)
add_custom_target(OrvaMsvcImportLibrary ALL DEPENDS ${ORVA_MSVC_IMPLIB})

install(TARGETS OrvaDX11Renderer RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${ORVA_MSVC_IMPLIB} DESTINATION lib)
install(FILES ${CMAKE_SOURCE_DIR}/common/OrvaCommon.def DESTINATION lib)
install(FILES $<TARGET_FILE:OrvaCommon> DESTINATION bin)
install(FILES ${ORVA_SDK_DIR}/bin-README.txt DESTINATION bin RENAME README.txt)
# Every header of include/ is public; a test checks that none reaches outside.
file(GLOB ORVA_PUBLIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/*.h)
install(FILES ${ORVA_PUBLIC_HEADERS} DESTINATION include)

configure_file(${ORVA_SDK_DIR}/OrvaDX11RendererConfig.cmake.in
  ${CMAKE_BINARY_DIR}/sdk/OrvaDX11RendererConfig.cmake @ONLY)
# 64-bit only: the version file refuses a 32-bit consumer.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/sdk/OrvaDX11RendererConfigVersion.cmake
  VERSION ${ORVA_SDK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/sdk/OrvaDX11RendererConfig.cmake
  ${CMAKE_BINARY_DIR}/sdk/OrvaDX11RendererConfigVersion.cmake
  DESTINATION lib/cmake/OrvaDX11Renderer)

install(FILES ${CMAKE_SOURCE_DIR}/docs/HOST-GUIDE.md DESTINATION share/doc/OrvaDX11Renderer)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/examples/ DESTINATION share/doc/OrvaDX11Renderer/examples)
