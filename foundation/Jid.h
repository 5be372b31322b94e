#pragma once

#include "foundation/String.h"

// The parts of a JID (node@domain/resource) and of a host:port address, and
// the validity tests of the texts a user types for them.

// The text before the first '/'; the whole text without one.
String BareJid(const String& jid);
// The text after the first '/'; empty without one.
String JidResource(const String& jid);
// The text before the first '@'; the whole text without one.
String JidNode(const String& jid);
// The text after the first '@', any resource still attached; empty without one.
String JidDomain(const String& jid);
// The text before the first ':'; the whole text without one.
String HostPart(const String& address);
// The text after the first ':'; empty without one.
String PortPart(const String& address);

// A bare JID a user may type: a node of letters, digits and "%-._", an '@',
// and a host name (so a JID with a resource is not valid).
bool IsValidJid(const String& text);
// Non-empty, letters, digits, '.' and '-' only.
bool IsValidHost(const String& text);
// Four '.'-separated decimal numbers written without leading zeros, blanks
// or '+'. Their range is not checked.
bool IsIpAddress(const String& text);
