// How many worker threads loading may run beside the main thread.
#pragma once

unsigned machineWorkers();
