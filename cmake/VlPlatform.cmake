# The platform stand-ins are shared libraries, one copy per process: a product library that a
# host loads binds to the host's world connection, handles, windows, sessions and buffers
# instead of carrying stand-ins of its own.
#
# Programs and libraries find them through an absolute run path to the build's lib folder, so a
# deliverable runs the same from bin/, from dist/ or from a copy on a machine's share in a world.
set(CMAKE_BUILD_RPATH ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})

# vl_add_platform_library(target source...)
#
# A stand-in library: shared, in the build's lib folder, with every symbol it uses resolved at
# link time (so a library it needs is named, not found by chance in whoever loads it).
function(vl_add_platform_library target)
    add_library(${target} SHARED ${ARGN})
    set_target_properties(${target} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
    # Not in the fuzz build: clang keeps the sanitizers' runtime in the program alone, so the
    # libraries' calls into it are resolved only when the program loads them.
    if(NOT VL_FUZZ)
        target_link_options(${target} PRIVATE LINKER:--no-undefined)
    endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/VlModuleDefinition.cmake)
