/*
 * Runs the demo from main and returns demoMain's result as the exit code.
 */
#include "system/EntryPoint.h"

int main() {
    return demoMain();
}
