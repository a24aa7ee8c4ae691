// The monitor's version texts. The text begins with the monitor's build date, "Mmm dd yyyy".
#pragma once
// Replaces the version text (tests of the firmware's monitor-age checks); null restores the
// built-in one.
void MonSetVersionText(const char* pText);
