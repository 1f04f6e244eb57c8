# Sanitizers for every target the project defines (not JUCE's build-time tools, which are
# configured before this runs): -DVIRL_SANITIZE=address,undefined or -DVIRL_SANITIZE=thread.
# scripts/sanitize.sh builds its own folders with them; a normal build leaves this empty.
set(VIRL_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
if(VIRL_SANITIZE)
    add_compile_options(-fsanitize=${VIRL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -g1)
    add_link_options(-fsanitize=${VIRL_SANITIZE})
endif()
