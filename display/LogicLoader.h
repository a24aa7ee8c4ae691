// display/LogicLoader.h: making sure the display FPGA holds current logic: the logic file the
// driver names is installed from the images the program carries when it is missing from flash
// or older than the image, and the FPGA is programmed with it.
// Calling context: the display thread (or start-up), through CDisplayDriver::Configure.
#pragma once
#include <cstddef>
#include <cstdint>

// The board revision, from the monitor variable PLATFORM (the number at its 18th character);
// set by get_logic.
extern uint8_t gbyJ4Revision;

// The caller's name buffer must hold at least kLogicNameMin characters: an unknown name on a
// board of revision 2 or later is overwritten with the fallback logic's name.
constexpr size_t kLogicNameMin = 12;

// Makes sure the FPGA holds current logic of the file pName ("QN40112.RBF") and programs it.
// Returns 1 when the FPGA holds current logic, 0 on failure; an unknown name installs and
// programs the fallback logic "QN40155.RBF" (when the board is new enough and no current logic
// of that name is there) and returns 0, so the display reports its error.
[[nodiscard]] int get_logic(char* pName);
