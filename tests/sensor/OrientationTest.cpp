/*
 * Checks how bOrientation turns acceleration samples into angles, an orientation and a pitch.
 * Samples are injected into the shared hub, reach the object through the fixture's manager, and
 * raise one event on its callback. Values stay readable after done(), and init() on the same
 * manager starts the updates again.
 */
#include <gtest/gtest.h>

#include "sensor/bOrientation.h"
#include "tests/sensor/SensorFixture.h"

using namespace Osp::Uix;

namespace zimtest { namespace {

struct AngleCase {
    float x, y, z;
    double angleX, angleY, angleZ, orientation, pitch;
};

class OrientationAngles : public SensorTest, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(OrientationAngles, FollowTheAccelerationComponents)
{
    const AngleCase& c = GetParam();
    bOrientation o;
    EventCounter receiver;
    o.setCallback(&receiver);
    ASSERT_TRUE(o.init(&manager));
    ASSERT_TRUE(hub().inject(SENSOR_TYPE_ACCELERATION, {c.x, c.y, c.z}));

    EXPECT_NEAR(o.angleX(), c.angleX, 1e-9);
    EXPECT_NEAR(o.angleY(), c.angleY, 1e-9);
    EXPECT_NEAR(o.angleZ(), c.angleZ, 1e-9);
    EXPECT_NEAR(o.getOrientation(), c.orientation, 1e-5);
    EXPECT_NEAR(o.getPitch(), c.pitch, 1e-5);
    EXPECT_EQ(receiver.count, 1);
    EXPECT_TRUE(receiver.lastName.Equals(u"orientation"));
    // The event carries the inner sensor as its data, not the bOrientation itself.
    EXPECT_EQ(receiver.lastData, &o.sensor());
}

// In these rows the pitch is minus angleZ, and the orientation is angleX, negated where y is
// negative: {1, -1, 0} has angleX 45 and orientation -45.
INSTANTIATE_TEST_SUITE_P(Table, OrientationAngles,
                         ::testing::Values(
                             // Lengths of exactly 0 give -90 unless the component is positive.
                             AngleCase{0, 0, 0, -90, -90, -90, -90, 90}, AngleCase{1, 0, 0, 90, 0, 0, 90, 0},
                             AngleCase{1, 1, 0, 45, 45, 0, 45, 0}, AngleCase{1, -1, 0, 45, -45, 0, -45, 0},
                             AngleCase{0, -1, 1, 0, -45, 45, 0, -45}));

TEST_F(SensorTest, OrientationStopsWithDoneAndResumesOnTheSameManager)
{
    bOrientation o;
    ASSERT_TRUE(o.init(&manager));
    hub().inject(SENSOR_TYPE_ACCELERATION, {1, 1, 0});
    o.done();
    // Had this sample arrived, the orientation would be -45 instead of 45.
    hub().inject(SENSOR_TYPE_ACCELERATION, {1, -1, 0});
    EXPECT_NEAR(o.getOrientation(), 45, 1e-5);

    ASSERT_TRUE(o.init(&manager));
    hub().inject(SENSOR_TYPE_ACCELERATION, {0, 1, 0});
    EXPECT_NEAR(o.getOrientation(), 0, 1e-5);
}

}}  // namespace zimtest
