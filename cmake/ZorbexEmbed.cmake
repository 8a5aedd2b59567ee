# zorbex_embed_blob(<target> <symbol> <file>)
# Links a generated binary file into <target> with the assembler's .incbin:
# no giant C arrays to compile. The data is read-only, 16-byte aligned, and
# reachable from C++ as
#     extern "C" const unsigned char <symbol>[];
#     extern "C" const unsigned char <symbol>_end[];
# <file> is normally the OUTPUT of a generator's add_custom_command; the
# object is rebuilt whenever the file changes.
function(zorbex_embed_blob target symbol file)
    set(asm "${CMAKE_CURRENT_BINARY_DIR}/${symbol}_embed.S")
    file(WRITE "${asm}.in"
"    .section .rodata.${symbol},\"a\",@progbits
    .balign 16
    .global ${symbol}
    .type ${symbol}, @object
${symbol}:
    .incbin \"${file}\"
    .global ${symbol}_end
    .type ${symbol}_end, @object
${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
    configure_file("${asm}.in" "${asm}" COPYONLY)
    set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}" LANGUAGE ASM)
    target_sources(${target} PRIVATE "${asm}")
endfunction()
