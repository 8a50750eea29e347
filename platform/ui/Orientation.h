#pragma once

namespace Osp { namespace Ui {

// What a form asks for.
enum Orientation {
    ORIENTATION_NONE = 0,
    ORIENTATION_PORTRAIT = 1,
    ORIENTATION_LANDSCAPE = 2,
    ORIENTATION_PORTRAIT_REVERSE = 3,
    ORIENTATION_LANDSCAPE_REVERSE = 4,
    ORIENTATION_AUTOMATIC = 5,
    ORIENTATION_AUTOMATIC_FOUR_DIRECTION = 8,
};

// How the device is held now. The platform may report a status this list does
// not name (handlers treat it as portrait), so the type holds any int value.
enum OrientationStatus : int {
    ORIENTATION_STATUS_NONE = 0,
    ORIENTATION_STATUS_PORTRAIT = 1,
    ORIENTATION_STATUS_LANDSCAPE = 2,
    ORIENTATION_STATUS_PORTRAIT_REVERSE = 3,
    ORIENTATION_STATUS_LANDSCAPE_REVERSE = 4,
};

}}  // namespace Osp::Ui
