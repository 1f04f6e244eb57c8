// Keeps the framework's code inside this plug-in from switching the host process's locale.
//
// JUCE asks the C library for the user's language every time it lays out text, by calling
// setlocale (LC_ALL, "") and "restoring" with the pointer that very call returned, which names the
// new locale: after the first painted word the whole host runs in the user's locale, and a host
// thread that writes 0.5 into a project file may write "0,5". The link wraps setlocale for our own
// objects only (cmake/LocaleGuard.cmake); asking is still answered, changing is not.
#include <locale.h>

extern "C" {
char* __real_setlocale (int category, const char* locale);

char* __wrap_setlocale (int category, const char*) { return __real_setlocale (category, nullptr); }
}
