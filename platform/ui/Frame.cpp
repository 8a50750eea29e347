/*
 * Keeps the list of owned forms and the current one in step with the form that receives input.
 * SetCurrentForm routes input to a listed form, and RemoveControl takes a form out of the list and
 * clears both pointers before terminating and deleting it. Forms must therefore come from new.
 */
#include "platform/ui/Frame.h"

#include <algorithm>

#include "platform/ui/internal/InputSink.h"

namespace Osp { namespace Ui { namespace Controls {

using namespace Osp::Base;

Frame::Frame() = default;

Frame::~Frame() { RemoveAllControls(); }

result Frame::AddControl(Form& form)
{
    if (std::find(m_forms.begin(), m_forms.end(), &form) != m_forms.end()) return E_INVALID_ARG;
    m_forms.push_back(&form);
    // The form stays in the frame even when OnInitializing fails; the caller gets that result.
    return form.OnInitializing();
}

result Frame::RemoveControl(Form& form)
{
    auto it = std::find(m_forms.begin(), m_forms.end(), &form);
    if (it == m_forms.end()) return E_OBJ_NOT_FOUND;
    m_forms.erase(it);
    if (m_current == &form) m_current = nullptr;
    if (inputForm() == &form) setInputForm(nullptr);
    form.OnTerminating();
    delete &form;
    return E_SUCCESS;
}

void Frame::RemoveAllControls()
{
    // Newest first; a form's termination may not add forms back.
    while (!m_forms.empty()) RemoveControl(*m_forms.back());
}

result Frame::SetCurrentForm(Form& form)
{
    if (std::find(m_forms.begin(), m_forms.end(), &form) == m_forms.end()) return E_INVALID_ARG;
    m_current = &form;
    setInputForm(&form);
    return E_SUCCESS;
}

}}}  // namespace Osp::Ui::Controls
