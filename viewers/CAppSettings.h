// The application's settings record: the exam-list column layout, the user-interface
// switches, the thumbnail label templates, the report templates, the DICOM node parameters,
// the virtual-CD address, the CD-burning parameters and the corner-legend model. One
// instance, owned by the application object, read once at start-up (Load) and written once at
// exit (Save). It lives in the per-user store (OpenUserSettings) as the XML texts "UI",
// "PACS", "ViewLegend" and "CD" of section "Settings". User-interface thread only.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/CString.h"
#include "viewers/CViewLegend.h"

class CXmlNodeWrapper;

// Open every series of a study, not only the shown ones; loaded and saved with the record as
// the switch "AllSeriesOpen". Read by the containers and the thumbnail strips.
constinit inline std::atomic<bool> g_bAllSeriesOpen{false};

// Label lines of a thumbnail kind: (label, item) pairs in display order.
using ThumbnailLegend = std::vector<std::pair<CString, CString>>;

class CAppSettings {
public:
    CAppSettings();

    // Reads "UI", "PACS", the corner legends and "CD"; a missing or unparsable text, or a
    // missing element, gives that setting's default. Creates the folders of m_IsoPath and of
    // m_JobRequestFolder when missing (only absolute paths). Always true.
    bool Load();
    // Writes "UI", "PACS", "ViewLegend" and "CD". The connection text m_CustomParam21 is left
    // out while it equals its default, so the default never reaches the profile. Always true.
    bool Save();

    // Ids of the exam-list column table run from 0 to kColumnIdCount - 1.
    static constexpr int kColumnIdCount = 16;

    // Reads the column layout from a HEADERS element; a null node or one without STUDIES
    // gives the default ids (and, without STUDIES, no widths). Ids outside the column table
    // are left out with their widths; a sort position naming one becomes -1, the others keep
    // naming their columns. No id left: the default ids.
    void LoadColumns(const CXmlNodeWrapper& headers);
    // Appends STUDIES with Headers, Widths, SortFirst, SortSecond and SortSort to a HEADERS
    // element; nothing for a null node.
    void SaveColumns(const CXmlNodeWrapper& headers) const;
    // Appends the default ids 1, 0, 2, 3, 10, 11, 13, 15 to m_Columns (widths untouched).
    void SetDefaultColumns();

    std::vector<int> GetColumns() const { return m_Columns; }
    std::vector<int> GetColumnWidths() const { return m_ColumnWidths; }
    // The ids of m_AvailableColumns, in its order, that m_Columns lacks (repeats kept).
    std::vector<int> GetHiddenColumns() const;
    bool AddColumn(int id);                       // appends; true
    void SetColumns(const std::vector<int>& ids); // negative ids skipped
    void SetColumnWidths(const std::vector<int>& widths);
    int ColumnPosition(int id) const; // index in m_Columns, or -1

    // Exam-list column layout; ids of the exam-list column table.
    std::vector<int> m_AvailableColumns; // offered by the header menu; never stored
    std::vector<int> m_Columns;
    std::vector<int> m_ColumnWidths; // in the order of m_Columns, lengths not compared
    int m_SortFirst = -1;            // position in m_Columns of the primary sort; -1 none
    int m_SortSecond = -1;
    bool m_SortAscending = true;

    bool m_ShowThumbnailBar = true;
    std::string m_CloudServerAddress; // copy of the signed-in server; not stored
    CString m_CallingAE;
    CString m_CalledAE;
    CString m_CalledServer;
    int m_CallingPort = 105;
    int m_CalledPort = 104;
    CString m_CustomParam11;
    CString m_CustomParam12;
    CString m_CustomParam21; // connection text with a password: never logged or shown
    CString m_CustomParam22;
    CString m_CustomParam23;
    bool m_UseDLLAsDefault = true;
    std::map<CString, CString> m_ReportTemplates; // name to text ("\n", "\t" in memory)
    CViewLegend m_ViewLegend;
    bool m_AutoHide = false;
    bool m_AutoHideOnFocus = false;
    bool m_DoLoginAtStart = false;
    bool m_AlwaysShowExamList = false;
    bool m_AutoLoadFirstExam = true;
    bool m_UseExamTree = false;
    bool m_AddPriorsToExamList = false;
    CString m_VirtualCDAccess;
    int m_Burner = 3;
    bool m_DoDecompressionForCD = false;
    bool m_LightScribe = false;
    CString m_JobRequestFolder;
    CString m_IsoPath;
    CString m_ImageMaker;
    CString m_ImageMakerKeys;
    CString m_IsoBurner;
    CString m_IsoBurnerKeys;
    CString m_LabelSingle;
    CString m_TDBRMonitoringFolder;
    CString m_MediaType;
    CString m_ReadOnlyReportStatus;
    ThumbnailLegend m_ThumbnailLegendSeries;
    ThumbnailLegend m_ThumbnailLegendReport;
    ThumbnailLegend m_ThumbnailLegendImage;
};
