#pragma once

#include <string>

// The stream-method option of an in-band offer.
inline const char* const kIbbOfferOption =
    "<option><value>http://jabber.org/protocol/ibb</value></option>";

// A stream-initiation file offer as a peer sends it: an iq set with id,
// from and, when not empty, to, offering name of size bytes (both as
// written) by the stream methods of options (<option> elements).
inline std::string FileOfferStanza(const std::string& id, const std::string& from,
                                   const std::string& to, const std::string& sid,
                                   const std::string& name, const std::string& size,
                                   const std::string& options = kIbbOfferOption) {
    std::string stanza = "<iq type='set' id='" + id + "' from='" + from + "'";
    if (!to.empty()) {
        stanza += " to='" + to + "'";
    }
    stanza += "><si xmlns='http://jabber.org/protocol/si' id='" + sid +
              "' profile='http://jabber.org/protocol/si/profile/file-transfer'><file "
              "xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='" +
              name + "' size='" + size +
              "'/><feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
              "type='form'><field var='stream-method' type='list-single'>" +
              options + "</field></x></feature></si></iq>";
    return stanza;
}
