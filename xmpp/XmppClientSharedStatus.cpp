// The account's status as the server shares it between its clients.
#include "foundation/Encoding.h"
#include "xmpp/XmppClient.h"

// Takes over the state from a shared-status query. The lock covers only the parsing: it is
// released before the reply and the listener call, so the listener can use getters such as
// GetShow, which take it too.
void XmppClient::ParseSharedStatus(XmlView iq) {
    XmlView query = iq.Child("query");
    {
        std::lock_guard<Mutex> hold(stateLock);
        // The query's lists replace the stored ones. Status text and show, by contrast, keep their
        // old value when the query lacks them.
        recentDefaultStatuses.clear();
        recentDndStatuses.clear();
        XmlView child;
        while (query.NextChild(child)) {
            String name = child.Name();
            if (name == String("status-list")) {
                String listShow = child.Attribute("show");
                std::vector<String>* list = listShow == String("default") ? &recentDefaultStatuses
                                            : listShow == String("dnd")   ? &recentDndStatuses
                                                                          : nullptr;
                XmlView entry;
                // A list for any other show leaves the pointer null, and its entries are skipped.
                while (list != nullptr && child.NextChild(entry)) {
                    list->push_back(entry.Text());
                }
            } else if (name == String("status")) {
                statusText = child.Text();
            } else if (name == String("show")) {
                show = ParseShow(child.Text());
            }
        }
        // Checked after the loop so that invisibility wins over a show element, wherever that
        // stands in the query.
        if (query.Child("invisible").Attribute("value") == String("true")) {
            show = Show::Invisible;
        }
    }
    // A push is a request like any iq set: the server waits for our result.
    if (iq.Attribute("type") == String("set")) {
        SendIqResult(iq.Attribute("from"), iq.Attribute("id"));
    }
    listener()->onXmppSharedStatus();
}
