#pragma once

namespace pimbrook {

// Gives the application what every window of it shares: the icon from the MAINICON resource.
void SetUpApplication();

}  // namespace pimbrook
