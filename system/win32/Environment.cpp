/*
 * Sets an environment variable through the C runtime; an empty value removes it.
 */
#include "system/Environment.h"

#include <cstdlib>

void setEnvironment(const char* name, const char* value) {
    _putenv_s(name, value);
}
