// The program's optional dark look: Fusion style, a larger font and a dark
// palette, applied once at start-up before the window is shown.
#pragma once

void applyDarkTheme();
