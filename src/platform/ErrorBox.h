// A modal error message for start-up failures, shown by the desktop's dialog tool when one is
// installed (zenity, else kdialog). Returns at once when neither exists or there is no display.
#pragma once

#include <string_view>

void showErrorBox(std::string_view title, std::string_view message);
