// The texts of a thumbnail button: its label from a settings template of (label, item) pairs,
// the label built when the template gives nothing, and its tooltip. Pure functions of the
// study records; any thread (the caller keeps the records still while they run).
#pragma once

#include "platform/CString.h"
#include "viewers/CAppSettings.h"

class CQNDocument;
class CQNReport;
class CQNSeries;
class CQNStudy;

// The text of one template line: the label joined with the value that the item key names
// ("image_no", "series_date", ... compared without case), shortened by the key's own rule.
// A key whose record is null, and any unknown key, give the empty text, label included.
CString ThumbnailItemText(const CString& label, const CString& itemKey, const CQNSeries* series,
                          const CQNDocument* document, const CQNReport* report,
                          const CQNStudy* study);

// Every pair of the template as ThumbnailItemText plus "\n"; a result longer than 3 characters
// loses its final line break. Empty for a null or empty template.
CString ExpandThumbnailTemplate(const ThumbnailLegend* legend, const CQNStudy* study,
                                const CQNSeries* series, const CQNDocument* document,
                                const CQNReport* report);

// The label of a series or image button whose template gave nothing (document may be null in
// series mode), and of a report button.
CString FallbackItemLabel(bool imageMode, const CQNStudy* study, const CQNSeries* series,
                          const CQNDocument* document);
CString FallbackReportLabel(const CQNStudy* study, const CQNReport& report);

// The tooltips of a series or image button and of a report button.
CString ItemToolTip(bool imageMode, const CQNStudy* study, const CQNSeries* series,
                    const CQNDocument* document);
CString ReportToolTip(const CQNStudy* study, const CQNReport& report);

// The first count characters (code points of the UTF-8 text) when the text is longer.
CString CutText(const CString& text, int count);
