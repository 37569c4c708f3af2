// Setting a variable of the process's environment, one file per platform.
#pragma once

void setEnvironment(const char* name, const char* value);
