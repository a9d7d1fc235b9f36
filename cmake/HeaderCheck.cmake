# Every header under src/ compiles on its own: one source per header that includes only it.
# A header that leans on what its includer happened to include first fails here, not later in
# somebody else's file.
function(tavelo_check_headers target root)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*.h)
    set(sources)
    foreach(h IN LISTS headers)
        string(MAKE_C_IDENTIFIER ${h} id)
        set(src ${CMAKE_CURRENT_BINARY_DIR}/header_check/${id}.cpp)
        file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${h}\"\n")
        list(APPEND sources ${src})
    endforeach()
    add_library(${target} OBJECT ${sources})
    # Each header in a translation unit of its own, whatever the tree's unity setting: batched
    # together, one header's includes would hide another's missing ones.
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF UNITY_BUILD OFF)
    # Only include paths are taken from these: nothing is linked.
    target_link_libraries(${target} PRIVATE Qt6::Widgets Qt6::Svg Threads::Threads)
endfunction()
