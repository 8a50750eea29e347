#pragma once
// The application frame: owns the forms added to it and knows the current
// one, which receives input. Removing a form terminates and deletes it.

#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Form.h"

namespace Osp { namespace Ui { namespace Controls {

class Frame : public Control {
public:
    Frame();
    ~Frame() override;  // removes (terminates and deletes) every form left

    // Takes ownership and initialises the form (its OnInitializing). A form
    // that is already in the frame is refused with E_INVALID_ARG.
    result AddControl(Form& form);
    result RemoveControl(Form& form);  // OnTerminating, then delete
    void RemoveAllControls();
    int GetControlCount() const { return static_cast<int>(m_forms.size()); }

    result SetCurrentForm(Form& form);  // must be one of this frame's forms
    Form* GetCurrentForm() const { return m_current; }

private:
    std::vector<Form*> m_forms;
    Form* m_current = nullptr;
};

}}}  // namespace Osp::Ui::Controls
