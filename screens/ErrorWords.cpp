#include "screens/ErrorWords.h"

namespace {

// A refused request to a service, by what it means to the user.
constexpr int NoAnswerInTimeText = 619;
constexpr int NotAvailableText = 620;
constexpr int NotFoundText = 621;
constexpr int NotAllowedText = 622;
constexpr int NotOfferedText = 623;
constexpr int NotAcceptedText = 624;
constexpr int NotDoneText = 625;

// A message sent back, in the words of its chat.
constexpr int UnknownToServiceText = 229;
constexpr int RefusedText = 230;
constexpr int ContactNotFoundText = 231;
constexpr int MessagesNotAllowedText = 232;
constexpr int MessageNotAcceptedText = 233;
constexpr int RegisterFirstText = 234;
constexpr int ClashedText = 235;
constexpr int ContactServiceDownText = 236;
constexpr int UnreadableText = 641;
constexpr int NoMessagesTakenText = 642;
constexpr int AddressGoneText = 643;
constexpr int ServerFailedText = 644;
constexpr int AddressInvalidText = 645;
constexpr int PaymentFirstText = 646;
constexpr int AgainstRulesText = 647;
constexpr int ContactNotTakingText = 648;
constexpr int ContactMovedText = 649;
constexpr int ServerNotFoundText = 650;
constexpr int ServerNoAnswerText = 651;
constexpr int ServerBusyText = 652;
constexpr int ConsentFirstText = 653;
constexpr int NotDeliveredText = 654;
constexpr int UnexpectedText = 655;

struct Condition {
    const char* name;
    ErrorWords words;
};

// The stanza error conditions of RFC 6120, 8.3.3, and "payment-required" of
// the older list; "undefined-condition" and any other has the words of
// "could not be done".
constexpr Condition Conditions[] = {
    {"bad-request", {NotAcceptedText, UnreadableText}},
    {"conflict", {NotAcceptedText, ClashedText}},
    {"feature-not-implemented", {NotOfferedText, NoMessagesTakenText}},
    {"forbidden", {NotAllowedText, RefusedText}},
    {"gone", {NotFoundText, AddressGoneText}},
    {"internal-server-error", {NotDoneText, ServerFailedText}},
    {"item-not-found", {NotFoundText, ContactNotFoundText}},
    {"jid-malformed", {NotFoundText, AddressInvalidText}},
    {"not-acceptable", {NotAcceptedText, MessageNotAcceptedText}},
    {"not-allowed", {NotAllowedText, MessagesNotAllowedText}},
    {"not-authorized", {NotAllowedText, UnknownToServiceText}},
    {"payment-required", {NotAllowedText, PaymentFirstText}},
    {"policy-violation", {NotAllowedText, AgainstRulesText}},
    {"recipient-unavailable", {NotAvailableText, ContactNotTakingText}},
    {"redirect", {NotFoundText, ContactMovedText}},
    {"registration-required", {NotAllowedText, RegisterFirstText}},
    {"remote-server-not-found", {NotFoundText, ServerNotFoundText}},
    {"remote-server-timeout", {NoAnswerInTimeText, ServerNoAnswerText}},
    {"resource-constraint", {NotAvailableText, ServerBusyText}},
    {"service-unavailable", {NotAvailableText, ContactServiceDownText}},
    {"subscription-required", {NotAllowedText, ConsentFirstText}},
    {"unexpected-request", {NotAcceptedText, UnexpectedText}},
};

}  // namespace

ErrorWords WordsOfCondition(const String& condition) {
    for (const Condition& known : Conditions) {
        if (condition == String(known.name)) {
            return known.words;
        }
    }
    return {NotDoneText, NotDeliveredText};
}
