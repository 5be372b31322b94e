#pragma once

#include "app/RpcCall.h"

// Every body a queued call can name, each run on the GUI thread with the
// record that holds its arguments. The main form overrides the bodies its
// features handle; a body not (yet) handled drops its arguments with the
// record. The list is one table so the stubs, the bodies and their names
// cannot drift apart.
#define ZEL_EVENT_BODIES(X)           \
    X(rpcOnXmppError)                 \
    X(rpcOnXmppOpenConnection)        \
    X(rpcOnXmppConnect)               \
    X(rpcOnXmppReady)                 \
    X(rpcOnXmppAuthFailed)            \
    X(rpcOnXmppRoster)                \
    X(rpcOnXmppPresence)              \
    X(rpcOnXmppSubscribe)             \
    X(rpcOnXmppMessage)               \
    X(rpcOnXmppComposeMessageStart)   \
    X(rpcOnXmppComposeMessageStop)    \
    X(rpcOnXmppClose)                 \
    X(onXmppGroupMessage)             \
    X(onXmppGroupChatPresence)        \
    X(rpcOnXmppMucList)               \
    X(rpcOnXmppRoomConfiguration)     \
    X(rpcOnXmppVCard)                 \
    X(rpcOnXmppVCardError)            \
    X(rpcOnXmppVCardUpdateError)      \
    X(rpcOnXmppFileTransferOffer)     \
    X(rpcOnXmppGoogleTokenSuccess)    \
    X(rpcOnXmppMorvellinkMessage)     \
    X(rpcOnXmppErrorMessage)          \
    X(rpcOnXmppMessageNotSent)        \
    X(rpcOnXmppDiscoItems)            \
    X(rpcOnXmppDiscoItemsError)       \
    X(rpcOnXmppDiscoInfo)             \
    X(rpcOnXmppRegisterForm)          \
    X(rpcOnXmppRegisterFormError)     \
    X(rpcOnXmppRegisterSubmitError)   \
    X(rpcOnXmppExecuteCommandResult)  \
    X(rpcOnXmppExecuteCommandError)   \
    X(rpcOnXmppSearchForm)            \
    X(rpcOnXmppSearchFormError)       \
    X(rpcOnXmppSearchResult)          \
    X(rpcOnXmppSearchResultError)     \
    X(rpcOnXmppSharedStatus)          \
    X(rpcOnXmppErrorUserCancel)       \
    X(rpcOnXmppGoogleCaptcha)         \
    X(rpcOnXmppSrvResolved)           \
    X(rpcOnXmppOpenConnectionFailed)  \
    X(rpcOnXmppClientVersion)         \
    X(rpcOnXmppClientVersionError)    \
    X(rpcOnXmppRegisterSubmitOk)      \
    X(rpcOnXmppStanzaDropped)         \
    X(rpcOnVornixIncomingVideoCall)   \
    X(rpcOnVornixOutgoingVideoCall)   \
    X(rpcOnVornixVideoError)          \
    X(rpcOnVornixAudioInputError)     \
    X(rpcOnVornixIncomingCall)        \
    X(rpcOnVornixOutgoingCall)        \
    X(rpcOnVornixIncomingAccepted)    \
    X(rpcOnVornixIncomingEstablished) \
    X(rpcOnVorinxReleasedCall)        \
    X(rpcOnVornixInterrupt)           \
    X(rpcConnect)                     \
    X(rpcReload)                      \
    X(rpcProcessReceivedImage)        \
    X(rpcOnRosterUpdateContact)       \
    X(rpcTellRefusals)                \
    X(rpcTellStanzasDropped)          \
    X(rpcOnXmppPresenceError)

class EventBodies {
  public:
    virtual ~EventBodies() = default;

#define ZEL_DECLARE_BODY(name) \
    virtual void name(RpcCall& call) {}
    ZEL_EVENT_BODIES(ZEL_DECLARE_BODY)
#undef ZEL_DECLARE_BODY
};
