# Everything that links the plug-in code (the plug-in formats, tests, benchmarks) routes the
# framework's setlocale calls through editor/language/LocaleGuard.cpp, which never changes the
# process locale: a plug-in must not switch its host's number formatting under its feet.
target_link_options(Virl INTERFACE "LINKER:--wrap=setlocale")
