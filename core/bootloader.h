// Installation of the bootloader image and the flash file system's compression callbacks.
// Provisional: returns "nothing written"; the images come with the image-installation work.
#pragma once

// 1 when it wrote the bootloader (the caller then restarts the controller), else 0.
int program_bootloader(void);
