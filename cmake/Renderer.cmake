# OrvaDX11Renderer.dll and a static copy of the same objects for white-box tests.
set(ORVA_MODULE_DIRS frame device image output convert present effects module)
set(ORVA_MODULE_SOURCES)
foreach(dir IN LISTS ORVA_MODULE_DIRS)
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND ORVA_MODULE_SOURCES ${dir_sources})
endforeach()

add_library(OrvaRendererObjects OBJECT ${ORVA_MODULE_SOURCES})
target_include_directories(OrvaRendererObjects PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
target_compile_definitions(OrvaRendererObjects PUBLIC ORVA_RENDERER_BUILD)
target_link_libraries(OrvaRendererObjects PUBLIC OrvaCommon d3d11 dxgi dxguid uuid)
# Hosts are built by other compilers: the module never reads type data of an
# object it is handed (frame/OwnObject.h), so it carries none of its own.
target_compile_options(OrvaRendererObjects PRIVATE -fno-rtti)

add_library(OrvaDX11Renderer SHARED $<TARGET_OBJECTS:OrvaRendererObjects> ${ORVA_SHADER_RC})
set_target_properties(OrvaDX11Renderer PROPERTIES PREFIX "" OUTPUT_NAME OrvaDX11Renderer)
target_link_libraries(OrvaDX11Renderer PRIVATE OrvaRendererObjects)
add_dependencies(OrvaDX11Renderer OrvaShaders)

# Tests link the objects directly; programs are still found in the DLL by name,
# so those tests load it first.
add_library(OrvaRendererCore STATIC $<TARGET_OBJECTS:OrvaRendererObjects>)
target_link_libraries(OrvaRendererCore PUBLIC OrvaRendererObjects)
