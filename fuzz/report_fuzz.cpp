// Arbitrary bytes as the state reports of a media service: cut into lines (at
// line feeds and 0x00, as the port would hand them over), each line reaches the
// remote form from its session's address, then the form is touched on its
// playlist, refreshed and painted with the default skin.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSandbox.h"
#include "graphics/bPainter.h"
#include "platform/base/String.h"
#include "remote/myForm.h"
#include "screen/bScreenList.h"

using Osp::Base::String;

namespace {

constexpr int MAX_LINES = 64;

struct Remote : zimfuzz::Sandbox {
    myForm form;
    bPainter painter{nullptr, 480, 800};

    Remote()
    {
        Osp::Device::profile().resDir = ZIM_SOURCE_DIR "/res";
        form.createSkin();
        // As after "peer_open": lines count only from the session's address.
        form.m_client.m_serverIP = String("127.0.0.2");
        form.m_cmdPort.m_peerIP = form.m_client.m_serverIP;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Remote& r = zimfuzz::once<Remote>();
    myForm& form = r.form;
    form.clear(0);
    size_t start = 0;
    for (int lines = 0; start < size && lines < MAX_LINES; ++lines) {
        size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != 0) ++end;
        String line = String::FromLatin1(reinterpret_cast<const char*>(data + start), static_cast<int>(end - start));
        form.onCallback(String("socket_string"), &form.m_cmdPort, &line);
        r.clock.advance(40);
        start = end + 1;
    }
    if (form.m_playlist) {
        const bScreenList& list = *form.m_playlist;
        if (list.count() < 0 || list.count() > list.capacity()) zimfuzz::fail("playlist count beyond capacity");
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i).Contains(String(u"\t"))) zimfuzz::fail("a tab survived in a playlist item");
    }
    // A press and release on a playlist row reports the track from the wire.
    int id = form.touch(240, 600, TOUCH_PRESS);
    id = form.touch(240, 600, TOUCH_RELEASE);
    if (id == myForm::ID_PLAYLIST) form.controlCommand(id);
    form.refresh();
    form.paintEvent(r.painter);
    return 0;
}
