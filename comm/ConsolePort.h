// Moving the boot monitor's console between the UARTs, for the port table's detection of a
// modem or a serial radio on serial port 1 and for the console's own ports. The console is moved
// with the monitor's "idev" command; "back" returns it to the device it was on before the first
// move, which the monitor reports through "idev" (on the board that is UART1; on the host the
// monitor's console starts on standard I/O).
//
// Calling context: start-up and the comm thread (and the thread that swaps the serial ports).
#pragma once

void ConsoleToUart0(void);
void ConsoleToUart1(void);
// Back to the device the console had before it was first moved.
void ConsoleBack(void);
// Writes a text on the console, character by character.
void ConsoleWrite(const char* pText);
