// The settings command: the modal sheet "Settings" with the legend pages of the four image
// corners. User-interface thread only.
#pragma once

#include <functional>

class CAppSettings;
class QWidget;

// Shows the sheet on settings' legend model with the top-left page first; on OK the shown
// pages are stored and updateAllLegends (the viewers rebuild their legends) runs once.
// Returns IDOK or IDCANCEL.
int OnSettings(CAppSettings& settings, const std::function<void()>& updateAllLegends,
               QWidget* parent = nullptr);
