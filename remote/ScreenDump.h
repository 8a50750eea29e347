#pragma once
// A JSON description of every object on a screen (kind, id, position, texts,
// states, slider value, list rows), for automation and end-to-end tests.

#include <string>

#include "platform/base/String.h"

class bScreen;

std::string describeScreen(const bScreen& screen);
// Through the platform's files: a device path or a host path.
bool writeScreenDump(const bScreen& screen, const Osp::Base::String& path);
