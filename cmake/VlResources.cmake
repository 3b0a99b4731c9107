# vl_add_resources(target script.rc [INCLUDES dir...] [DEFINES NAME=VALUE...] [DEPENDS item...])
#
# Compiles the resource script with vlrc at build time and links the result into the target's
# ".vlrsrc" section. The script is compiled again when it, a file it includes or reads, a
# DEPENDS item (a target or a file) or vlrc changes. DEFINES are vlrc's -D: the value is script
# text, so a path is given quoted, for example
#     DEFINES VLEXT_FILE="$<TARGET_FILE:VLExt>" DEPENDS VLExt
# One script per target (the section holds exactly one blob); call it in the directory that
# creates the target.
function(vl_add_resources target script)
    cmake_parse_arguments(ARG "" "" "INCLUDES;DEFINES;DEPENDS" ${ARGN})
    get_target_property(done ${target} VL_RESOURCES)
    if(done)
        message(FATAL_ERROR "vl_add_resources: ${target} already has resources")
    endif()
    set_target_properties(${target} PROPERTIES VL_RESOURCES ${script})

    get_filename_component(script_path ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/vlrc/${target})
    set(blob ${out_dir}/${target}.vlres)
    set(asm ${out_dir}/${target}.vlres.s)
    set(depfile ${out_dir}/${target}.vlres.d)
    file(MAKE_DIRECTORY ${out_dir})

    set(args)
    foreach(dir IN LISTS ARG_INCLUDES)
        get_filename_component(dir_path ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND args -I ${dir_path})
    endforeach()
    foreach(define IN LISTS ARG_DEFINES)
        list(APPEND args -D ${define})
    endforeach()

    add_custom_command(
        OUTPUT ${blob} ${asm}
        COMMAND vlrc ${args} --depfile ${depfile} --asm ${asm} -o ${blob} ${script_path}
        DEPENDS vlrc ${script_path} ${ARG_DEPENDS}
        DEPFILE ${depfile}
        COMMENT "Compiling resources ${script} for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${asm})
    set_source_files_properties(${asm} PROPERTIES LANGUAGE ASM OBJECT_DEPENDS ${blob})
endfunction()
