#pragma once
// The names of the named events, each made once: emitters raise them and
// receivers compare against them without building a string per event.

#include "platform/base/String.h"

namespace bEventNames {

#define B_EVENT_NAME(fn, text)                     \
    inline const Osp::Base::String& fn()           \
    {                                              \
        static const Osp::Base::String name(text); \
        return name;                               \
    }

B_EVENT_NAME(socketReceive, u"socket_receive")
B_EVENT_NAME(socketSend, u"socket_send")
B_EVENT_NAME(socketString, u"socket_string")
B_EVENT_NAME(connectionInit, u"connection_init")
B_EVENT_NAME(peerOpen, u"peer_open")
B_EVENT_NAME(peerClose, u"peer_close")
// A service asked holds the open request for its owner's answer, or its owner said no.
B_EVENT_NAME(peerWait, u"peer_wait")
B_EVENT_NAME(peerDenied, u"peer_denied")

#undef B_EVENT_NAME

// Receivers compare names without regard to case.
inline bool is(const Osp::Base::String& name, const Osp::Base::String& event)
{
    return &name == &event || name.Equals(event, false);
}

}  // namespace bEventNames
