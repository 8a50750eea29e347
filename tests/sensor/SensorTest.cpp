/*
 * Drives bSensor with samples injected into the hub and with the manual clock, then reads the
 * values back by axis and history slot and counts the events raised. A sensor receives samples
 * between init() and done(), through a manager that is given, kept from an earlier init() or made
 * by the sensor itself. The hub is one instance shared by the tests: the ranges, missing types and
 * failures set on it persist within a test, and the fixture resets it before and after.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/device/DeviceProfile.h"
#include "sensor/bSensor.h"
#include "tests/sensor/SensorFixture.h"

using namespace Osp::Uix;

namespace zimtest { namespace {

// Builds a sample by hand for tests that call OnDataReceived() directly, past the hub and the
// registration. The vector's length is the number of axes, so a sample can be shorter than its
// type calls for.
SensorData sample(SensorType type, std::vector<float> v)
{
    return SensorData(type, 7, v.data(), static_cast<int>(v.size()));
}

TEST_F(SensorTest, AxisCountsFollowTheType)
{
    // Magnetic samples have six axes and proximity samples one. 9 is no sensor type and falls back
    // to three.
    const struct {
        int type;
        int axes;
    } rows[] = {{0, 3}, {1, 6}, {2, 3}, {3, 1}, {4, 3}, {9, 3}};
    for (const auto& r : rows) EXPECT_EQ(bSensor::axesOf(static_cast<SensorType>(r.type)), r.axes);

    bSensor magnetic;
    ASSERT_TRUE(magnetic.init(SENSOR_TYPE_MAGNETIC, 0, 50, &manager));
    hub().inject(SENSOR_TYPE_MAGNETIC, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(magnetic.count(), 6);
    EXPECT_EQ(magnetic.getValue(5), 6);
}

TEST_F(SensorTest, SampleStoresAxesAndTimeStampAndRaisesSensor)
{
    bSensor s;
    EventCounter receiver;
    s.setCallback(&receiver);
    ASSERT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 0, 50, &manager));
    clock.advance(250);
    hub().inject(SENSOR_TYPE_ACCELERATION, {0.5f, -2, 9.5f});

    EXPECT_EQ(s.getValue(0), 0.5f);
    EXPECT_EQ(s.getValue(1), -2);
    EXPECT_EQ(s.getValue(2), 9.5f);
    EXPECT_EQ(s.getValue(3), 0.5f) << "an axis outside the sensor's reads axis 0";
    EXPECT_EQ(s.getValue(-1), 0.5f);
    // The time stamp is the manual clock's time at the injection, cut to unsigned.
    EXPECT_EQ(s.timestamp(), static_cast<unsigned>(clock.nowMs()));
    EXPECT_EQ(receiver.count, 1);
    EXPECT_TRUE(receiver.lastName.Equals(u"sensor"));
    EXPECT_EQ(receiver.lastData, &s);

    // A sample that lacks an axis keeps that axis's previous value.
    SensorData partial = sample(SENSOR_TYPE_ACCELERATION, {4});
    s.OnDataReceived(SENSOR_TYPE_ACCELERATION, partial, Osp::Base::E_SUCCESS);
    EXPECT_EQ(s.getValue(0), 4);
    EXPECT_EQ(s.getValue(1), -2);
}

TEST_F(SensorTest, SampleOfAnotherTypeChangesNothing)
{
    bSensor s;
    EventCounter receiver;
    s.setCallback(&receiver);
    ASSERT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 0, 50, &manager));
    hub().inject(SENSOR_TYPE_ACCELERATION, {1, 2, 3});

    // The foreign sample is sent twice: straight into the handler, which has to check the type
    // itself, and through the hub, where this sensor is registered for acceleration only.
    SensorData other = sample(SENSOR_TYPE_GYRO, {7, 8, 9});
    s.OnDataReceived(SENSOR_TYPE_GYRO, other, Osp::Base::E_SUCCESS);
    hub().inject(SENSOR_TYPE_GYRO, {7, 8, 9});

    EXPECT_EQ(s.getValue(0), 1);
    EXPECT_EQ(s.getValue(2), 3);
    EXPECT_EQ(receiver.count, 1);
}

TEST_F(SensorTest, HistoryOfDepthTwoKeepsNewestFirst)
{
    bSensor s;
    ASSERT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 2, 50, &manager));
    // storeHistory() comes before the sample because it shifts the slots down and the sample then
    // overwrites slot 0. Axis 0 goes from 1,0,0 to 2,1,0 and then 3,2,1, which is 3 - slot. Called
    // after the sample instead, it would leave the newest value in slots 0 and 1.
    for (float v : {1.0f, 2.0f, 3.0f}) {
        s.storeHistory();
        hub().inject(SENSOR_TYPE_ACCELERATION, {v, 10 * v, -v});
    }
    for (int slot = 0; slot <= 2; ++slot) {
        EXPECT_EQ(s.getValue(0, slot), 3.0f - slot);
        EXPECT_EQ(s.getValue(1, slot), 10 * (3.0f - slot));
    }
    // Depth counts the older values only, so depth 2 gives slots 0 to 2, and a slot beyond them
    // reads 0.
    EXPECT_EQ(s.getValue(0, 3), 0) << "beyond the depth";

    // A fourth shift drops the oldest; slot 0 keeps the newest until the next sample.
    s.storeHistory();
    EXPECT_EQ(s.getValue(0, 0), 3);
    EXPECT_EQ(s.getValue(0, 1), 3);
    EXPECT_EQ(s.getValue(0, 2), 2);

    // A negative depth keeps the newest value only.
    bSensor shallow;
    ASSERT_TRUE(shallow.init(SENSOR_TYPE_ACCELERATION, -3, 50, &manager));
    EXPECT_EQ(shallow.depth(), 0);
    shallow.storeHistory();
    hub().inject(SENSOR_TYPE_ACCELERATION, {4, 5, 6});
    EXPECT_EQ(shallow.getValue(0), 4);
    EXPECT_EQ(shallow.getValue(0, 1), 0);
}

TEST_F(SensorTest, OnlyChangedSamplesArriveExceptForTheFixedPaceType)
{
    bSensor accel, tilt;
    EventCounter accelEvents, tiltEvents;
    accel.setCallback(&accelEvents);
    tilt.setCallback(&tiltEvents);
    ASSERT_TRUE(accel.init(SENSOR_TYPE_ACCELERATION, 0, 50, &manager));
    ASSERT_TRUE(tilt.init(SENSOR_TYPE_TILT, 0, 100, &manager));

    // The first sample is delivered and the two equal ones after it are dropped.
    for (int i = 0; i < 3; ++i) hub().inject(SENSOR_TYPE_ACCELERATION, {1, 1, 1});
    hub().inject(SENSOR_TYPE_TILT, {5, 5, 5});
    clock.advance(500);

    EXPECT_EQ(accelEvents.count, 1);
    // 500 ms at an interval of 100 ms make 5 deliveries, so the injection itself adds none.
    EXPECT_EQ(tiltEvents.count, 5) << "the same tilt sample again at every interval";
    EXPECT_EQ(tilt.getValue(0), 5);
}

TEST_F(SensorTest, IntervalIsClampedToTheManagersRange)
{
    // The fixed-pace type shows the interval in use by how often it delivers.
    hub().setIntervalRange(SENSOR_TYPE_TILT, 20, 200);
    const struct {
        int requested;
        long long span;
        int samples;
    } rows[] = {
        {1, 100, 5},      // below the shortest: 20 ms
        {5000, 1000, 5},  // above the longest: 200 ms
        {50, 200, 4},     // inside the range: as asked
    };
    // One injection before any sensor exists is enough, since the hub keeps the last tilt sample
    // and repeats it to each sensor created below. The counts are span / interval: 100 / 20, 1000
    // / 200 and 200 / 50. Unclamped, a request of 5000 would deliver nothing within its 1000 ms.
    hub().inject(SENSOR_TYPE_TILT, {1, 2, 3});
    for (const auto& r : rows) {
        bSensor s;
        EventCounter events;
        s.setCallback(&events);
        ASSERT_TRUE(s.init(SENSOR_TYPE_TILT, 0, r.requested, &manager));
        clock.advance(r.span);
        EXPECT_EQ(events.count, r.samples) << "requested " << r.requested;
    }
}

TEST_F(SensorTest, SecondInitWhileActiveChangesNothing)
{
    bSensor s;
    ASSERT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 0, 50, &manager));
    hub().inject(SENSOR_TYPE_ACCELERATION, {1, 2, 3});
    // The call returns true although its type, depth and interval are ignored. To change them,
    // call done() first.
    EXPECT_TRUE(s.init(SENSOR_TYPE_PROXIMITY, 4, 10, &manager));
    EXPECT_EQ(s.type(), SENSOR_TYPE_ACCELERATION);
    EXPECT_EQ(s.count(), 3);
    EXPECT_EQ(s.depth(), 0);
    EXPECT_EQ(s.getValue(2), 3);
}

TEST_F(SensorTest, ReadingAfterDoneGivesZeroAndInitWorksAgain)
{
    bSensor s;
    ASSERT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 2, 50, &manager));
    hub().inject(SENSOR_TYPE_ACCELERATION, {1, 2, 3});
    // done() frees the values as well as the registration, so reads give 0 rather than the last
    // sample.
    s.done(false);
    EXPECT_FALSE(s.active());
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.getValue(0), 0);
    EXPECT_EQ(s.getValue(2, 1), 0);
    s.storeHistory();  // nothing to shift

    hub().inject(SENSOR_TYPE_ACCELERATION, {4, 5, 6});
    EXPECT_EQ(s.getValue(0), 0) << "no samples after done";

    // done(false) kept the manager: a null manager now reuses it.
    ASSERT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 0, 50, nullptr));
    hub().inject(SENSOR_TYPE_ACCELERATION, {7, 8, 9});
    EXPECT_EQ(s.getValue(0), 7);
    s.done(true);
    EXPECT_EQ(s.getValue(0), 0);
}

TEST_F(SensorTest, OwnManagerIsMadeAndReleased)
{
    EventCounter events;
    {
        bSensor s;
        s.setCallback(&events);
        // With a null manager and none kept from before, the sensor makes its own.
        ASSERT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 0, 50, nullptr));
        hub().inject(SENSOR_TYPE_ACCELERATION, {1, 2, 3});
        EXPECT_EQ(s.getValue(1), 2);
        s.done(false);
        // Given a manager now, the sensor lets its own go and uses the one given.
        ASSERT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 0, 50, &manager));
        hub().inject(SENSOR_TYPE_ACCELERATION, {4, 5, 6});
        // One event came through each manager. A registration left on the sensor's own manager
        // would have counted the second sample twice.
        EXPECT_EQ(events.count, 2);
    }
    // The fixture's manager outlives the sensor, so the destructor has to unregister; otherwise
    // this sample would be delivered to a destroyed object.
    hub().inject(SENSOR_TYPE_ACCELERATION, {7, 8, 9});
    EXPECT_EQ(events.count, 2) << "the destroyed sensor was unregistered";
}

TEST_F(SensorTest, InitFailures)
{
    {  // A type the device does not have: history allocated, manager kept.
        hub().setAvailable(SENSOR_TYPE_PROXIMITY, false);
        bSensor s;
        EXPECT_FALSE(s.init(SENSOR_TYPE_PROXIMITY, 1, 50, &manager));
        EXPECT_FALSE(s.active());
        // The axis count is already set although init() failed, so a count above 0 does not mean
        // that the sensor is active.
        EXPECT_EQ(s.count(), 1);
        EXPECT_EQ(s.getValue(0, 1), 0);
        EXPECT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 0, 50, nullptr)) << "kept manager is reused";
    }
    {  // A registration the manager refuses (a range no interval fits).
        // The shortest interval lies above the longest, so clamping 70 cannot give a valid one.
        // After the refusal the sensor must not stay registered, which the injection below checks.
        hub().setIntervalRange(SENSOR_TYPE_GYRO, 100, 50);
        bSensor s;
        EventCounter events;
        s.setCallback(&events);
        EXPECT_FALSE(s.init(SENSOR_TYPE_GYRO, 0, 70, &manager));
        hub().inject(SENSOR_TYPE_GYRO, {1, 2, 3});
        EXPECT_EQ(events.count, 0);
    }
    {  // No manager can be made: no manager, no history.
        // This block comes last because the switch stays on until the hub is reset. The count of
        // 0, unlike the 1 in the first block, shows that the manager is obtained before any
        // storage is allocated.
        hub().setConstructFails(true);
        bSensor s;
        EXPECT_FALSE(s.init(SENSOR_TYPE_ACCELERATION, 2, 50, nullptr));
        EXPECT_EQ(s.count(), 0);
        EXPECT_EQ(s.getValue(0), 0);
    }
}

TEST_F(SensorTest, ScriptFromTheProfileReplaysOnTheDeviceClock)
{
    std::string path = (scratch / "sensor_script.txt").string();
    {
        std::ofstream f(path);
        f << "# ms type values\n"
             "100 0 1 0 0\n"
             "bad line here\n"
             "150 9 1 1 1\n"  // no such type: skipped
             "200 0 0 2 0  # trailing comment\n"
             "300 0 1 nan 0\n";  // not a number: skipped
    }
    // The path has to be in the profile before the hub is reset and the manager constructed. It is
    // cleared right afterwards so that later resets do not pick up the script again.
    Osp::Device::profile().sensorScriptPath = path;
    hub().reset();
    Osp::Uix::SensorManager scripted;
    ASSERT_EQ(scripted.Construct(), Osp::Base::E_SUCCESS);
    Osp::Device::profile().sensorScriptPath.clear();

    bSensor s;
    EventCounter events;
    s.setCallback(&events);
    ASSERT_TRUE(s.init(SENSOR_TYPE_ACCELERATION, 0, 50, &scripted));
    // At 99 ms nothing is due; one millisecond more delivers the first line of the script.
    clock.advance(99);
    EXPECT_EQ(events.count, 0);
    clock.advance(1);
    EXPECT_EQ(s.getValue(0), 1);
    // The clock now stands 400 ms after the start. The lines for 100 and 200 ms made the two
    // events, and the one for 300 ms was skipped whole, so axis 1 still holds 2.
    clock.advance(300);
    EXPECT_EQ(events.count, 2);
    EXPECT_EQ(s.getValue(1), 2);
}

}}  // namespace zimtest
