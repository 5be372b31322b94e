#pragma once

// The service endpoints live in the network layer, which reads its own hosts
// there; this name stays for code written against the old place.
#include "net/Endpoints.h"
