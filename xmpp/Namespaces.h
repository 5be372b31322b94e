#pragma once

// The namespaces the client reads stanzas in: matched with the local name,
// however a peer writes the prefix.

// A client's stanzas and their own children.
inline constexpr char kClientNamespace[] = "jabber:client";
// A stream's header, features and errors.
inline constexpr char kStreamsNamespace[] = "http://etherx.jabber.org/streams";
// A stream error's conditions and text.
inline constexpr char kStreamErrorsNamespace[] = "urn:ietf:params:xml:ns:xmpp-streams";
// A stanza error's conditions and text.
inline constexpr char kStanzasNamespace[] = "urn:ietf:params:xml:ns:xmpp-stanzas";
// Service discovery: an entity's items, and its identities and features.
inline constexpr char kDiscoItemsNamespace[] = "http://jabber.org/protocol/disco#items";
inline constexpr char kDiscoInfoNamespace[] = "http://jabber.org/protocol/disco#info";
// A person's card.
inline constexpr char kVCardNamespace[] = "vcard-temp";
// A form to fill in or a form's result.
inline constexpr char kDataFormsNamespace[] = "jabber:x:data";
// The account's contact list.
inline constexpr char kRosterNamespace[] = "jabber:iq:roster";
// A file offer and the bytestreams that carry the file.
inline constexpr char kSiNamespace[] = "http://jabber.org/protocol/si";
inline constexpr char kIbbNamespace[] = "http://jabber.org/protocol/ibb";
inline constexpr char kBytestreamsNamespace[] = "http://jabber.org/protocol/bytestreams";
// What a contact's client can do, announced in its presence.
inline constexpr char kCapsNamespace[] = "http://jabber.org/protocol/caps";
// Sign-in by SASL.
inline constexpr char kSaslNamespace[] = "urn:ietf:params:xml:ns:xmpp-sasl";
