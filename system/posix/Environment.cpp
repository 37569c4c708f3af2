/*
 * Sets a variable in this process's environment, replacing any earlier value.
 */
#include "system/Environment.h"

#include <cstdlib>

void setEnvironment(const char* name, const char* value) {
    ::setenv(name, value, 1);
}
