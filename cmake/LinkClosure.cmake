# zr_forbid_in_link_closure(<forbidden target> REASON <text> TARGETS <target>...)
# Fails the configuration when one of the targets reaches the forbidden one through its links,
# direct or inherited (LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES, aliases resolved; a target
# named inside a generator expression counts as linked), and names the chain of links that
# reaches it, with the reason. A library file of the forbidden one's name (libQt6Widgets.so
# for Qt6::Widgets) counts too. Targets that do not exist are skipped. Call it once every target is defined.
function(zr_forbid_in_link_closure forbidden)
    cmake_parse_arguments(ARG "" "REASON" "TARGETS" ${ARGN})
    _zr_canonical_target(${forbidden} forbidden)
    string(REPLACE "::" "" forbidden_file "${forbidden}")
    foreach(target ${ARG_TARGETS})
        if(TARGET ${target})
            set_property(GLOBAL PROPERTY _ZR_LINK_VISITED "")
            _zr_find_in_link_closure(${target} "${forbidden}" "${forbidden_file}" "${ARG_REASON}"
                                     "${target}")
        endif()
    endforeach()
endfunction()

# The target an alias stands for, else the name itself.
function(_zr_canonical_target name out)
    if(TARGET ${name})
        get_target_property(aliased ${name} ALIASED_TARGET)
        if(aliased)
            set(name ${aliased})
        endif()
    endif()
    set(${out} ${name} PARENT_SCOPE)
endfunction()

function(_zr_find_in_link_closure target forbidden forbidden_file reason chain)
    get_property(visited GLOBAL PROPERTY _ZR_LINK_VISITED)
    if(target IN_LIST visited)
        return()
    endif()
    set_property(GLOBAL APPEND PROPERTY _ZR_LINK_VISITED ${target})

    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(inherited ${target} INTERFACE_LINK_LIBRARIES)
    foreach(entry IN LISTS direct inherited)
        if(NOT entry OR entry MATCHES "-NOTFOUND$")
            continue()
        endif()
        if(entry MATCHES "${forbidden_file}")
            message(FATAL_ERROR "${chain} -> ${entry}: ${reason}")
        endif()
        # Every name in the entry, so that "$<LINK_ONLY:x>" and "$<$<CONFIG:Debug>:x>" give x.
        string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${entry}")
        foreach(name ${names})
            if(NOT TARGET ${name})
                continue()
            endif()
            _zr_canonical_target(${name} name)
            if(name STREQUAL forbidden)
                message(FATAL_ERROR "${chain} -> ${name}: ${reason}")
            endif()
            _zr_find_in_link_closure(${name} "${forbidden}" "${forbidden_file}" "${reason}"
                                     "${chain} -> ${name}")
        endforeach()
    endforeach()
endfunction()
