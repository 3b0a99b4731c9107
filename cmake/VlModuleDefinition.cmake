# vl_add_module_definition(target file.def)
#
# Gives a library the exports by ordinal that its module-definition file declares, the way the
# mail client finds an extension's entry ("4.0;<path>;1;..." names ordinal 1):
#     EXPORTS
#         ExchEntryPoint @1
# Names without "@n" are exported by name only, as every extern "C" function of the library is;
# text after ";" is a comment; statements before EXPORTS (LIBRARY, DESCRIPTION) are ignored.
# The table is generated at configure time as a source of the target, and it names each function,
# so a listed function that the library does not define fails the link.
function(vl_add_module_definition target def)
    get_filename_component(def_path ${def} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_path})
    file(READ ${def_path} content)
    string(REGEX REPLACE ";[^\n]*" "" content "${content}")
    string(REPLACE "\r" "" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")

    set(in_exports FALSE)
    set(seen)
    set(declarations)
    set(entries)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        endif()
        if(line STREQUAL "EXPORTS")
            set(in_exports TRUE)
            continue()
        endif()
        if(NOT in_exports)
            continue()
        endif()
        if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)([ \t]*@[ \t]*([0-9]+))?$")
            message(FATAL_ERROR "${def_path}: cannot read the export \"${line}\"")
        endif()
        set(name "${CMAKE_MATCH_1}")
        set(ordinal "${CMAKE_MATCH_3}")
        if("${ordinal}" STREQUAL "")
            continue()
        endif()
        if(ordinal LESS 1 OR ordinal GREATER 65535)
            message(FATAL_ERROR "${def_path}: ordinal ${ordinal} of ${name} is not 1 to 65535")
        endif()
        if(ordinal IN_LIST seen)
            message(FATAL_ERROR "${def_path}: ordinal ${ordinal} is given twice")
        endif()
        list(APPEND seen ${ordinal})
        string(APPEND declarations "extern \"C\" void ${name}();\n")
        string(APPEND entries
            "    {${ordinal}, \"${name}\", reinterpret_cast<FARPROC>(&${name})},\n")
    endforeach()

    get_filename_component(def_name ${def_path} NAME)
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/vldef/${target})
    set(source ${out_dir}/export_ordinals.cpp)
    file(MAKE_DIRECTORY ${out_dir})
    file(WRITE ${source}.new
        "// Generated from ${def_name}: the library's exports by ordinal.\n"
        "#include <win32/export_ordinals.h>\n\n"
        "${declarations}\n"
        "extern \"C\" const vl::win32::ExportOrdinal VlExportOrdinals[] = {\n"
        "${entries}"
        "    {0, nullptr, nullptr},\n"
        "};\n")
    configure_file(${source}.new ${source} COPYONLY)
    target_sources(${target} PRIVATE ${source})
endfunction()
