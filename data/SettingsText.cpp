/*
 * Turns a Settings object into the text of the settings file and back; it works on strings and
 * leaves file access to its callers. FormatSettings writes one settings element, with the rows of
 * SettingKeys as attributes followed by the lists of rooms, servers and connections, and
 * ParseSettings reads them in the same order. The two are linked by Settings::unopenedSecrets:
 * reading puts sealed texts there that would not open, and writing puts them back while the plain
 * value is empty. IsWholeSettingsText is a separate test that ParseSettings does not make itself.
 */
#include "data/SettingsText.h"

#include <set>

#include "data/SecretCodec.h"
#include "data/SettingsKeys.h"
#include "foundation/Encoding.h"
#include "foundation/XmlView.h"

namespace {

// Must yield the exact words that IsYes and AssignSetting compare with.
const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

// The protected text of a secret, or, while it is empty, the sealed text the
// file held for it that could not be opened.
String SecretValue(const Settings& settings, const String& name, const String& plain,
                   const SecretCodec& secrets) {
    // A plain value wins over a kept sealed text, so a password typed after a failed load replaces
    // the old one. Without the lookup, the next save would write an empty secret over one that
    // might still open later.
    if (plain.isEmpty()) {
        auto kept = settings.unopenedSecrets.find(name);
        if (kept != settings.unopenedSecrets.end()) {
            return kept->second;
        }
    }
    return secrets.protect(plain);
}

// What a stored secret holds; one that cannot be opened is remembered under
// name with its sealed text.
String ReadSecret(Settings& settings, const String& name, const String& stored,
                  const SecretCodec& secrets) {
    bool opened = true;
    String plain = secrets.unprotect(stored, opened);
    if (!opened) {
        // Stored under the same name that SecretValue looks up at the next save: the attribute
        // name for a key, RoomSecretName for a room.
        settings.unopenedSecrets[name] = stored;
    }
    return plain;
}

// The "rooms/" prefix keeps room entries apart from the attribute names that share the map. Room
// "tea" on host "h" gives "rooms/tea@h". Reading and writing must build the same name, or a kept
// sealed text is not found again.
String RoomSecretName(const RoomBookmark& room) {
    return String("rooms/") + room.room + "@" + room.host;
}

// The text of one key as it stands in the file.
String FileValue(const Settings& settings, const SettingKey& key, const SecretCodec& secrets) {
    switch (key.kind) {
        case SettingKind::Decimal:
            return XmlEscape(SettingText(settings, key));
        case SettingKind::Text:
            // The program's version is written whatever the file said.
            return XmlEscape(key.absent == WhenAbsent::NotRead ? DefaultText(key)
                                                               : SettingText(settings, key));
        case SettingKind::Secret:
            // Written without XmlEscape, unlike plain text, so the sealed form itself has to be
            // fit for a quoted attribute.
            return SecretValue(settings, key.name, SettingText(settings, key), secrets);
        default:
            return SettingText(settings, key);
    }
}

// value is escaped already; its tabs and line breaks go as references, since
// a reader takes them raw as spaces.
void AppendAttribute(String& out, const char* name, const String& value) {
    out += " ";
    out += name;
    out += "='";
    // This step must follow the escaping: done before it, the ampersands of the references would
    // be escaped in turn and the references would read back as literal text.
    out += BlanksAsReferences(value);
    out += "'";
}

// Room item attributes stand two blanks apart, with one blank before "/>".
void AppendRoomAttribute(String& out, const char* name, const String& value) {
    AppendAttribute(out, name, value);
    out += " ";
}

void AppendRoom(String& out, const Settings& settings, const RoomBookmark& room,
                const SecretCodec& secrets) {
    out += "<item";
    AppendRoomAttribute(out, "room", XmlEscape(room.room));
    AppendRoomAttribute(out, "host", XmlEscape(room.host));
    AppendRoomAttribute(out, "nick", XmlEscape(room.nick));
    AppendRoomAttribute(out, "descr", XmlEscape(room.descr));
    AppendRoomAttribute(out, "connect", YesNo(room.connect));
    AppendRoomAttribute(out, "popup", YesNo(room.popup));
    AppendRoomAttribute(out, "password",
                        SecretValue(settings, RoomSecretName(room), room.password, secrets));
    AppendRoomAttribute(out, "showJoinedAndLeft", YesNo(room.showJoinedAndLeft));
    AppendRoomAttribute(out, "showAvatars", YesNo(room.showAvatars));
    out += "/>";
}

// The name serves as both opening and closing tag and must match the one ParseSettings asks for.
// With no connections an empty element is written.
void AppendConnections(String& out, const char* name, const UsedConnections& used) {
    out += "<";
    out += name;
    out += ">";
    for (const auto& [guid, time] : used) {
        out += "<item uid='";
        out += NetworkGuidText(guid);
        out += "' lastConnect='";
        out += String() + time.seconds();
        out += "'/>";
    }
    out += "</";
    out += name;
    out += ">";
}

void ReadKey(XmlView& root, Settings& settings, const SettingKey& key, const SecretCodec& secrets,
             const String& now) {
    if (key.absent == WhenAbsent::NotRead) {
        return;
    }
    String text = root.AttributeKeepingBlanks(key.name);
    // The secret is opened before the test for emptiness, so the rule for an absent key is applied
    // to the plain text and not to the sealed one.
    if (key.kind == SettingKind::Secret) {
        text = ReadSecret(settings, key.name, text, secrets);
    }
    // A missing attribute and an empty one are treated alike from here on.
    if (!text.isEmpty()) {
        AssignSetting(settings, key, text);
        return;
    }
    switch (key.absent) {
        case WhenAbsent::Cleared:
        case WhenAbsent::Zero:
            // The text is empty here, so a String is emptied and a number reads as 0. The default
            // text of the row plays no part: an absent avatarHash becomes empty, not "NOAVATAR".
            AssignSetting(settings, key, text);
            break;
        case WhenAbsent::SameAsInCounter:
            // Relies on the inCounter row having been read earlier in the same pass over the
            // table.
            settings.uncompressedInCounter = settings.inCounter;
            break;
        case WhenAbsent::SameAsOutCounter:
            settings.uncompressedOutCounter = settings.outCounter;
            break;
        case WhenAbsent::Now:
            AssignSetting(settings, key, now);
            break;
        // The value the caller's object held before the load remains, so defaults have to be in
        // place by then.
        case WhenAbsent::Kept:
        case WhenAbsent::NotRead:
            break;
    }
}

bool IsYes(const String& text) {
    return text == String("yes");
}

void ReadRooms(XmlView list, Settings& settings, const SecretCodec& secrets) {
    settings.bookmarkedRooms.clear();
    XmlView item;
    while (list.NextChild(item)) {
        RoomBookmark room;
        room.room = item.AttributeKeepingBlanks("room");
        room.host = item.AttributeKeepingBlanks("host");
        room.nick = item.AttributeKeepingBlanks("nick");
        room.descr = item.AttributeKeepingBlanks("descr");
        // Room and host must be filled in before this call, because RoomSecretName builds the name
        // from them.
        room.password = ReadSecret(settings, RoomSecretName(room),
                                   item.AttributeKeepingBlanks("password"), secrets);
        room.connect = IsYes(item.AttributeKeepingBlanks("connect"));
        room.popup = IsYes(item.AttributeKeepingBlanks("popup"));
        // These two flags keep the initial value of RoomBookmark when the attribute is missing or
        // empty, whereas connect and popup become false.
        for (auto [name, flag] : {std::pair{"showJoinedAndLeft", &room.showJoinedAndLeft},
                                  std::pair{"showAvatars", &room.showAvatars}}) {
            String text = item.AttributeKeepingBlanks(name);
            if (!text.isEmpty()) {
                *flag = IsYes(text);
            }
        }
        // A room listed twice leaves one entry, the later one.
        settings.bookmarkedRooms[room.room + "@" + room.host] = room;
    }
}

void ReadDiscoServers(XmlView list, Settings& settings) {
    settings.discoServers.clear();
    XmlView item;
    while (list.NextChild(item)) {
        String host = item.AttributeKeepingBlanks("host");
        if (!host.isEmpty()) {
            // Just the host names are kept in the file, so the mapped value starts out empty.
            settings.discoServers[host] = String();
        }
    }
}

void ReadConnections(XmlView list, UsedConnections& used) {
    used.clear();
    XmlView item;
    while (list.NextChild(item)) {
        DateTime last =
            DateTime::FromSeconds(LeadingInteger(item.AttributeKeepingBlanks("lastConnect")));
        // When an identifier appears twice, the later time replaces the earlier; a missing time
        // reads as 0 seconds.
        used[NetworkGuidFromText(item.AttributeKeepingBlanks("uid"))] = last;
    }
}

// Whether a tag names one attribute twice. The reader takes the first and
// the next save drops the other: a file with two user names or two passwords
// is one that was put together from two, not one this program wrote.
bool RepeatsAnAttribute(const String& text) {
    xmlscan::Scan<char16_t> scan{text.c_str(), 0, text.length()};
    while (scan.NextTagStart() >= 0) {
        if (scan.ScanName() < 0) {
            // Text that ends inside a tag is not a repetition, so this and the similar exits below
            // answer false; IsWholeSettingsText finds the missing end by its own check.
            return false;
        }
        // A fresh set for each tag: two items may both have a host, one item may not have two.
        std::set<std::u16string_view> names;
        for (;;) {
            const int at = scan.SkipBlanks();
            if (at < 0) {
                return false;
            }
            if (scan.text[at] == '/' || scan.text[at] == '>') {
                break;
            }
            const int nameEnd = scan.ScanName();
            if (nameEnd < 0 || scan.SkipPast('=') < 0) {
                return false;
            }
            const int quote = scan.SkipBlanks();
            if (quote < 0) {
                return false;
            }
            // Skips to the same quote character that opened the value, so a '>' or the other kind
            // of quote inside it does not end it.
            scan.cursor = quote + 1;
            if (scan.SkipPast(scan.text[quote]) < 0) {
                return false;
            }
            const std::u16string_view name(scan.text + at, static_cast<size_t>(nameEnd - at));
            if (!names.insert(name).second) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Copies the rooms in the order of their map keys, which makes the order in the file independent
// of the order in which they were added.
std::vector<RoomBookmark> RoomsToVector(const std::map<String, RoomBookmark>& rooms) {
    std::vector<RoomBookmark> out;
    out.reserve(rooms.size());
    for (const auto& [key, room] : rooms) {
        out.push_back(room);
    }
    return out;
}

String FormatSettings(const Settings& settings, const SecretCodec& secrets) {
    String out("<settings ");
    for (const SettingKey& key : SettingKeys) {
        AppendAttribute(out, key.name, FileValue(settings, key, secrets));
    }
    out += " ><rooms>";
    for (const RoomBookmark& room : RoomsToVector(settings.bookmarkedRooms)) {
        AppendRoom(out, settings, room, secrets);
    }
    out += "</rooms><disco-servers>";
    for (const auto& [host, unused] : settings.discoServers) {
        out += "<item host='";
        out += XmlEscape(host);
        out += "'/>";
    }
    out += "</disco-servers>";
    AppendConnections(out, "usedWifi", settings.usedWifi);
    AppendConnections(out, "usedGprs", settings.usedGprs);
    out += "</settings>";
    return out;
}

void ParseSettings(const String& text, Settings& settings, const SecretCodec& secrets,
                   const String& now) {
    XmlView root;
    root.Init(text.c_str(), 0, text.length());
    // Cleared once, before the keys and the rooms, since both add to it; a later clear would lose
    // the sealed texts of the keys.
    settings.unopenedSecrets.clear();
    for (const SettingKey& key : SettingKeys) {
        ReadKey(root, settings, key, secrets, now);
    }
    ReadRooms(root.Child("rooms"), settings, secrets);
    ReadDiscoServers(root.Child("disco-servers"), settings);
    ReadConnections(root.Child("usedWifi"), settings.usedWifi);
    ReadConnections(root.Child("usedGprs"), settings.usedGprs);
}

// Accepts text that is one complete settings element with nothing but blanks or control characters
// after it. A final line break passes, while a second element or a stray letter does not.
bool IsWholeSettingsText(const String& text) {
    // The reader takes a NUL for a blank, and what it cut off is lost.
    if (text.units().find(u'\0') != std::u16string::npos || RepeatsAnAttribute(text)) {
        return false;
    }
    XmlView root;
    root.Init(text.c_str(), 0, text.length());
    if (root.Name() != String("settings")) {
        return false;
    }
    int end = root.FindElementEnd(0);
    if (end < 0) {
        return false;
    }
    for (; end < text.length(); ++end) {
        if (text.charAt(end) > ' ') {
            return false;
        }
    }
    return true;
}
