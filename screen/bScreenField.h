#pragma once
// An invisible touch area that reports its id when a finger is lifted in it.

#include "screen/bScreenObject.h"

class bScreenField : public bScreenObject {
public:
    bScreenField(int id, int x, int y, int width, int height);

    bool hit(int x, int y) override;
    int touch(int x, int y, int kind) override;

    int width() const { return m_width; }
    int height() const { return m_height; }

    int m_width;
    int m_height;
};
