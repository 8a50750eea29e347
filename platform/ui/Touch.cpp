#include "platform/ui/Touch.h"

namespace Osp { namespace Ui {

result Touch::SetMultipointEnabled(const Control& control, bool enable)
{
    // One finger is all the input backends deliver; the setting is kept for queries.
    if (enable) m_multipoint = &control;
    else if (m_multipoint == &control) m_multipoint = nullptr;
    return Osp::Base::E_SUCCESS;
}

bool Touch::IsMultipointEnabled(const Control& control) const { return m_multipoint == &control; }

}}  // namespace Osp::Ui
