#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <variant>
#include <vector>

#include "foundation/String.h"
#include "foundation/XmlElement.h"
#include "xmpp/XmppVocabulary.h"

class EventBodies;

// One queued call to the GUI thread: the body that handles an event, the
// body's name and copies of the event's arguments. The poster makes every copy
// on its own thread (an element owns a copy of the stanza's text), so its own
// buffers may go as soon as it returns; the body takes the arguments front to
// back. The record owns what it holds: an argument a body leaves behind goes
// with the record.
class RpcCall {
  public:
    using Body = void (EventBodies::*)(RpcCall&);
    using ItemList = std::vector<DiscoItem>;
    using TextMap = std::map<String, String>;

    RpcCall(Body body, const char* name) : body_(body), name_(name) {}

    Body body() const { return body_; }
    const String& name() const { return name_; }

    void addString(const String& text) { args_.emplace_back(text); }
    void addXml(const XmlView& element) { args_.emplace_back(XmlElement(element)); }
    void addInt(std::int32_t value) { args_.emplace_back(value); }
    void addItemList(const ItemList& items) { args_.emplace_back(items); }
    void addMap(const TextMap& map) { args_.emplace_back(map); }

    // Each takes the argument at the front, which must be of its kind (a
    // body that takes another kind than its stub added is a fault of the
    // program and stops it).
    String popString() { return pop<String>(); }
    XmlElement popXml() { return pop<XmlElement>(); }
    std::int32_t popInt() { return pop<std::int32_t>(); }
    ItemList popItemList() { return pop<ItemList>(); }
    TextMap popMap() { return pop<TextMap>(); }

    int argumentCount() const { return static_cast<int>(args_.size()); }

  private:
    using Argument = std::variant<String, XmlElement, std::int32_t, ItemList, TextMap>;

    template <class T>
    T pop() {
        T value = std::move(std::get<T>(args_.front()));
        args_.pop_front();
        return value;
    }

    Body body_;
    String name_;
    std::deque<Argument> args_;
};
