# Run as a script after JUCE writes the bundle's Turtle files: corrects the few statements that
# LV2's schemas reject (a plug-in that is not a doap:Project, a feature listed as extension data,
# an undeclared program property, an empty author mailbox), writes a switch's bounds as
# booleans, and gives hosts' lists what they show: ports named after what they carry, a one-line
# description and the licence. Parameter types are otherwise JUCE's own business once
# cmake/juce-patches are applied.
# Usage: cmake -DBUNDLE=<dir> -DURI=<plugin uri> -DDESCRIPTION=<one line> -P TidyLv2Ttl.cmake
function(replace_in file from to)
    file(READ "${file}" text)
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE "${file}" "${text}")
endfunction()

set(dsp "${BUNDLE}/dsp.ttl")
set(ui "${BUNDLE}/ui.ttl")

# A switch (rdfs:range atom:Bool) runs from false to true. Hosts that read its bounds as booleans
# (lilv_node_as_bool) take the integers 0 and 1 for false and false and cannot turn it on; hosts that
# read numbers skip a boolean and use their own 0..1. The default stays a number: the one switch
# that starts on would start off in a host that reads numbers only, and a host that reads booleans
# takes its value from the plug-in, which announces every value after instantiation.
foreach(default 0 1)
    replace_in("${dsp}"
        "\trdfs:range atom:Bool ;\n\tlv2:default ${default} ;\n\tlv2:minimum 0 ;\n\tlv2:maximum 1"
        "\trdfs:range atom:Bool ;\n\tlv2:default ${default} ;\n\tlv2:minimum false ;\n\tlv2:maximum true")
endforeach()
file(READ "${dsp}" dsp_text)
string(FIND "${dsp_text}" "\tlv2:minimum false ;" booleans_at)
if(booleans_at EQUAL -1)
    message(FATAL_ERROR "TidyLv2Ttl: no switch found in ${dsp}; JUCE writes parameters another way now")
endif()
if(dsp_text MATCHES "doap:Project")
    return() # already tidied
endif()

# Hosts list ports by name, and most (JACK, Qtractor, Ardour's pin view) never show the port groups
# that hold the bus names: "Audio Out 3" becomes "KICK L". Symbols stay as they are, since projects
# store them. Output pair g is port group g, whose name is its bus's.
foreach(group RANGE 1 9)
    if(NOT dsp_text MATCHES "plug:output_group_${group}\n\ta pg:OutputGroup ;\n\tlv2:name \"([^\"]*)\"")
        message(FATAL_ERROR "TidyLv2Ttl: no output group ${group} in ${dsp}; JUCE writes port groups another way now")
    endif()
    set(bus "${CMAKE_MATCH_1}")
    math(EXPR left "2 * ${group} - 1")
    math(EXPR right "2 * ${group}")
    replace_in("${dsp}" "lv2:name \"Audio Out ${left}\" ;" "lv2:name \"${bus} L\" ;")
    replace_in("${dsp}" "lv2:name \"Audio Out ${right}\" ;" "lv2:name \"${bus} R\" ;")
endforeach()
replace_in("${dsp}" "\tlv2:symbol \"in\" ;\n\t\tlv2:name \"In\" ;" "\tlv2:symbol \"in\" ;\n\t\tlv2:name \"MIDI in\" ;")
replace_in("${dsp}" "\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Out\" ;" "\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Groove out\" ;")
file(READ "${dsp}" named_text)
if(named_text MATCHES "Audio Out" OR NOT named_text MATCHES "\"MIDI in\"" OR NOT named_text MATCHES "\"Groove out\"")
    message(FATAL_ERROR "TidyLv2Ttl: a port of ${dsp} kept JUCE's name")
endif()

# What a host's plug-in browser shows beside the name, and the licence (VIRL's own is AGPL-3.0-or-later).
replace_in("${dsp}" "\tdoap:description \"VIRL\" ;"
    "\tdoap:description \"${DESCRIPTION}\" ;\n\trdfs:comment \"${DESCRIPTION}\" ;\n\tdoap:license <https://spdx.org/licenses/AGPL-3.0-or-later> ;")

replace_in("${dsp}" "\ta lv2:InstrumentPlugin ;" "\ta lv2:InstrumentPlugin , doap:Project ;")
replace_in("${dsp}" "\t\tfoaf:mbox <> ;\n" "")
# Only a preset in the manifest uses the program property; the patched JUCE writes none for VIRL.
file(READ "${BUNDLE}/manifest.ttl" manifest_text)
string(FIND "${manifest_text}" "<${URI}:Program>" program_at)
if(NOT program_at EQUAL -1)
    file(APPEND "${dsp}" "\n<${URI}:Program>\n\ta rdf:Property ;\n\trdfs:label \"Program\" .\n")
endif()

replace_in("${ui}" "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;" "\t\topts:interface ,\n\t\tui:resize ;")
replace_in("${ui}" "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;" "\t\tui:noUserResize ,\n\t\topts:options ;")
# The same feature once more, as JUCE lists it for a window the host may resize.
replace_in("${ui}" "\t\tui:resize ,\n\t\topts:interface ,\n\t\topts:options ;" "\t\tui:resize ,\n\t\topts:options ;")
