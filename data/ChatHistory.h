#pragma once

#include <vector>

#include "foundation/DateTime.h"
#include "foundation/String.h"

class ChatPanel;

// The chat history: every one-to-one message appended as one line to a file
// per contact and per day in the history folder ("<safe jid>_YYYY-MM-DD.txt",
// lines "YYYY-MM-DD HH:MM:SS<TAB>[><]name<TAB>text" in UTF-8 with CR LF, line
// feeds written as "\n"). Nothing happens while the historyEnable setting is
// off. A line that cannot be stored is told on the diagnostic output and
// AppendHistory returns false (a file that cannot be read shows nothing).
// GUI thread only.

// One stored message as a chat view shows it.
struct HistoryMessage {
    bool sent = false;
    String name;       // the sender as shown, without the direction mark
    String timeLabel;  // "[HH:MM]" for today, "[DD/MM HH:MM]" before, or empty
    String text;       // line feeds restored
};

// Appends one line to today's file of the contact, creating it when missing.
bool AppendHistory(const String& jid, const String& name, const String& text, bool sent);
bool AppendHistoryAt(const String& jid, const String& name, const String& text, bool sent,
                     DateTime now);

// The contact's stored messages, oldest first: the last historyMessages of
// them, or every one with all set. Empty when a file of the contact cannot be
// read.
std::vector<HistoryMessage> ReadHistory(const String& jid, bool all);
std::vector<HistoryMessage> ReadHistoryAt(const String& jid, bool all, DateTime now);

// Shows the contact's stored messages in a chat view: the last
// historyMessages of them appended; or, with all, the view emptied and the
// history shown in pieces from its newest end, under a row that says how
// much is left and shows the next piece when fired. The last entry is
// selected. Nothing when a file the messages come from cannot be read (a
// whole history shows what came after such a file, and its row says so).
void LoadHistory(const String& jid, ChatPanel* view, bool all);
void LoadHistoryAt(const String& jid, ChatPanel* view, bool all, DateTime now);

// Keeps what a chat view drops of a long conversation a step away: after the
// view dropped its oldest rows, a row above the rest says how much stored
// history lies before them and shows it a piece at a time when fired, as a
// whole history does. Nothing is kept while history is off.
void KeepDroppedRowsReachable(const String& jid, ChatPanel* view);

// Deletes every history file of the contact.
void DeleteHistory(const String& jid);

// Deletes the history files dated more than historyWeeks weeks ago.
void PurgeHistory();
void PurgeHistoryAt(DateTime now);

// True when the text's first ten units are "YYYY-MM-DD" in digits.
bool IsIsoDate(const String& text);

// The line as stored for a message written at now, without its CR LF.
String FormatHistoryLine(const String& name, const String& text, bool sent, DateTime now);
// A stored line read back; today is FormatDate of now, showTime the
// showMessageTime setting.
HistoryMessage ParseHistoryLine(const String& line, const String& today, bool showTime);
