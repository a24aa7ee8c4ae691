// COnBoardTemperature: the board's own temperature sensor, a member of the peripheral object with
// nothing in it. The board temperature is the boot monitor's (mon_gettemp); its users read it
// there, so this class keeps no reading of its own.
#pragma once

class COnBoardTemperature {
public:
    COnBoardTemperature() = default;
    COnBoardTemperature(const COnBoardTemperature&) = delete;
    COnBoardTemperature& operator=(const COnBoardTemperature&) = delete;
};
