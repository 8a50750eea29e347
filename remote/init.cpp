// The application hook: the remote control is the application's one form.

#include "app/bApp.h"
#include "remote/myForm.h"

bWidget* init(bApp*) { return new myForm(); }
