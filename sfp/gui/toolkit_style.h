// Adjustments of the toolkit's own look that the designed layout needs.
#pragma once

/// GTK draws entries and buttons with generous padding, so that a 30-unit edit cannot show
/// "-256 V"; the designed layout assumes the compact classic controls. Installs a style
/// sheet with small paddings for the whole program (no effect on other toolkits).
void ApplyCompactControlStyle();
