#pragma once

#include <vector>

#include "data/DialPlan.h"
#include "data/SipAccount.h"
#include "foundation/String.h"

// The ";"-separated texts in which the calling service reports the user's SIP
// accounts and dial plans, and in which the device sends them back. A reply
// is cut into lines at "\n" and a line into fields at ";" (empty fields
// kept, a trailing empty one dropped); lines with too few fields are
// skipped, so the line carrying the reply's keyword adds nothing. A flag is
// true only when its field is exactly "1"; a number is the value of the
// field's leading digits after an optional sign, 0 when there are none.

// One account from each line of at least ten fields: id, user name, server,
// port, password, enabled, number text, option, status, status detail.
std::vector<SipAccount> SipAccountsFromReply(const String& reply);
// One plan from each line of at least eight fields: number, pattern,
// provider, enabled, extra number, extra text, id, option.
std::vector<DialPlan> DialPlansFromReply(const String& reply);
// The first field of each line of at least two fields.
std::vector<String> ProviderNamesFromReply(const String& reply);
// Whether a line of at least nine fields names server as its third.
bool ReplyListsSipServer(const String& reply, const String& server);
// The id the service gave a new record: the number between "id=" and the
// next ";"; 0 without it.
int32_t NewRecordId(const String& reply);

// The account as sent: user name, server, port, password, enabled, number
// text, option and id, each followed by ";" (the status fields stay home).
String SipAccountText(const SipAccount& account);
// The plan as sent: the eight fields in the order of the reply lines, each
// followed by ";".
String DialPlanText(const DialPlan& plan);

// Whether text can stand as one field of such a record: a ";" or a line
// break in it would split it or its line at the service.
bool FitsRecordField(const String& text);
