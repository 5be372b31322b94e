#pragma once

#include "net/StunMessage.h"

// An allocate request of the relay's early layout: type 0x0003 with a USERNAME
// "USER" and a PASSWORD "PASS", each followed by 12 random hexadecimal digits.
// The relay takes any pair; a fresh one is made for every allocation and kept
// nowhere. The answer (type 0x0103, same transaction id) carries the relayed
// address as its MAPPED-ADDRESS.
STUNMessage TurnAllocateRequest();
