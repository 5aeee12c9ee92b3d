include_guard(GLOBAL)

# tarvelin_add_shader_bundle(<name> <qrc-file>)
# A resource bundle with a vertex.glsl and a fragment.glsl at its root, as the view
# reads them. An object library rather than a static one: the bundle registers itself
# from a static initialiser that nothing references, which a linker would drop from an
# archive. Sources are stored as plain text, so they can be read out of the executable.
function(tarvelin_add_shader_bundle name qrc)
    add_library(${name} OBJECT ${qrc})
    target_link_libraries(${name} PRIVATE Qt5::Core)
    set_target_properties(${name} PROPERTIES AUTORCC_OPTIONS "--no-compress")
endfunction()
