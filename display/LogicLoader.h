// display/LogicLoader.h: loading the display FPGA's logic image named by the driver's module id.
#pragma once

// Makes sure the logic file pModuleId ("QN40112.RBF") can be loaded and programs the FPGA with
// it. Returns 1 when the FPGA was programmed, 0 otherwise. Installing a missing or older file
// from the images the program carries is not done yet: the file must already be in flash.
[[nodiscard]] int get_logic(const char* pModuleId);
