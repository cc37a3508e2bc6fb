# KORVEX_SANITIZE=address,undefined or thread instruments every target of the build.
set(KORVEX_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. address,undefined or thread)")
if(KORVEX_SANITIZE)
    add_compile_options(-fsanitize=${KORVEX_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${KORVEX_SANITIZE})
endif()
