// The host the machine talks to.
#include "host/host.h"

Host* g_host = nullptr;
