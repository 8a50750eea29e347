#pragma once
// A JSON description of every object on a screen (kind, id, position, texts,
// states, slider value, list rows), for automation and end-to-end tests.

#include <string>

class bScreen;

std::string describeScreen(const bScreen& screen);
bool writeScreenDump(const bScreen& screen, const std::string& path);
