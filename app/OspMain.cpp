/*
 * Copies argv into a list of strings, runs the application that myFactory creates with it, and
 * returns the result, a failure cut to its low 16 bits.
 */
#include "app/bApp.h"

#include "platform/base/Collection.h"
#include "platform/base/String.h"

Osp::App::Application* (*myFactory)() = &bApp::CreateInstance;

extern "C" int OspMain(int argc, char** argv)
{
    using namespace Osp::Base;
    auto* args = new Collection::ArrayList;
    args->Construct(10);
    for (int i = 0; i < argc; ++i) args->Add(new String(argv[i]));

    result r = Osp::App::Application::Execute(myFactory, args, 1);
    if (r != E_SUCCESS) r &= 0xFFFF;

    args->RemoveAll(true);
    delete args;
    return static_cast<int>(r);
}
