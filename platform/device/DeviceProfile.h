#pragma once
// Everything the platform layer needs to know about the device it pretends to
// be. The launcher fills it from its options; tests fill it in code.

#include <string>

namespace Osp { namespace Device {

enum class BoxAnswer { YES, NO, TIMEOUT };
enum class WifiMode { ON, OFF, OFF_ACTIVATABLE };

struct DeviceProfile {
    // The installed application's name: the window title and Application::GetAppName.
    std::string appName = "zimControl media";

    // Screen
    int screenWidth = 480;
    int screenHeight = 800;
    int bitsPerPixel = 32;
    std::string platformVersion = "2.0.0";

    // Folders behind the virtual paths /Res and /Home (media folders live under home).
    std::string resDir = "res";
    std::string homeDir = "home";

    // Display backend and automation
    bool headless = false;
    std::string screenshotPath;            // headless: PNG of the last frame, written at exit
    std::string dumpScreenPath;            // JSON description of the screen, written at exit
    std::string inputScriptPath;           // timed taps, drags and keys to replay
    double runForSeconds = 0;              // 0: until the application quits
    BoxAnswer boxAnswer = BoxAnswer::YES;  // how a headless message box is answered

    // Network
    std::string localAddress;       // empty: the first non-loopback IPv4 interface
    std::string broadcastRedirect;  // a send to 255.255.255.255 goes here when set
    std::string serviceHost;        // searches also go unicast here when set
    std::string macAddress;         // empty: the device reports none (the remote makes its own)
    WifiMode wifi = WifiMode::ON;
    int wifiSwitchDelayMs = 300;  // activation/deactivation notices follow after this

    // Power
    int batteryLevel = -1;  // -1: read from the system, else the platform level as given

    // Sensors: a script of timed samples ("ms type x y z" lines); empty: none
    std::string sensorScriptPath;
    bool useAccelerometer = false;  // window backend: SDL's accelerometer when present

    bool logDatagrams = false;
};

DeviceProfile& profile();

}}  // namespace Osp::Device
