#pragma once
// Manual clock, fixed-metrics fonts and a scratch folder that doubles as the
// device's resource folder, with PNG images drawn by the test itself.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "graphics/bPixmap.h"
#include "platform/base/String.h"
#include "platform/device/DeviceProfile.h"
#include "platform/graphics/Font.h"
#include "tests/support/DeviceTest.h"

namespace zimtest {

class ScreenFixture : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        Osp::Graphics::Font::UseTestMetrics(true);
        m_dir = scratch / "res";
    }

    // Writes a w x h PNG under the scratch folder and returns its host path.
    // pixel(x, y) gives each colour word; without it the image is one colour.
    Osp::Base::String image(const std::string& name, int w, int h, uint32_t colour,
                            std::function<uint32_t(int, int)> pixel = nullptr)
    {
        std::filesystem::path p = m_dir / name;
        std::filesystem::create_directories(p.parent_path());
        bPixmap pm(w, h);
        pm.fill(colour);
        if (pixel) {
            uint32_t* px = pm.lock();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) px[y * (pm.m_info.pitch / 4) + x] = pixel(x, y);
            pm.unlock();
        }
        Osp::Base::String path = Osp::Base::String::FromUtf8(p.string());
        EXPECT_TRUE(pm.save(path)) << p;
        return path;
    }

    void writeText(const std::string& name, const std::string& bytes)
    {
        std::filesystem::path p = m_dir / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    Osp::Base::String hostPath(const std::string& name) const
    {
        return Osp::Base::String::FromUtf8((m_dir / name).string());
    }

    std::filesystem::path m_dir;  // the resource folder
};

}  // namespace zimtest
