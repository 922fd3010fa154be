/*
 * Holds the application's settings record and moves it to and from four XML texts in the per-user
 * profile. Load parses "UI", "PACS" and "CD" with the small Read helpers, which fall back to
 * defaults, and asks the corner-legend model to read its own text. Save rebuilds each document
 * from an empty root with the matching Write helpers. The column helpers keep the exam-list ids,
 * widths and sort positions in step. A stored list with ids outside the table is pruned, and the
 * widths and sort positions follow the columns they belong to.
 */
#include "viewers/CAppSettings.h"

#include <QFile>
#include <algorithm>

#include "model/xml/CXmlDocumentWrapper.h"
#include "model/xml/CXmlNodeWrapper.h"
#include "sources/CloudService.h"
#include "support/PathUtils.h"
#include "support/TextUtils.h"
#include "viewers/SettingsProfile.h"

namespace {

// The ids and widths pair up by position: eight ids and eight widths. The constructor, LoadColumns
// and SetDefaultColumns use them as the fallback layout.
const std::vector<int> kDefaultColumns = {1, 0, 2, 3, 10, 11, 13, 15};
const std::vector<int> kDefaultWidths = {250, 80, 80, 40, 180, 120, 40, 80};
constexpr const char* kDefaultCallingAE = "RIDUV";
constexpr const char* kDefaultCalledAE = "PACS_X";
constexpr const char* kDefaultServer = "localhost";
constexpr const char* kDefaultWebService = "http://<SERVER>/axis2/services/tqwebsrv";
constexpr const char* kDefaultImageMaker = "mkisofs.exe";
constexpr const char* kDefaultImageMakerKeys = "-J -r -o";
constexpr const char* kDefaultIsoBurner = "burncdcc.exe";
constexpr const char* kDefaultIsoBurnerKeys = "-I=<ISO>";
constexpr const char* kDefaultLabelSingle = "label_s";
constexpr const char* kDefaultMonitoringFolder = "C:\\Epson\\TD Bridge\\Monitoring";
constexpr const char* kDefaultMediaType = "CDR";
// This text is already in profile form ("<br>", "&nbsp;"). Load turns it into in-memory form with
// ReportTemplateFromProfile, like any stored template.
constexpr const char* kDefaultReportTemplate =
    "&nbsp;&nbsp;&nbsp;Patient: <patient_name><br>&nbsp;&nbsp;&nbsp;MRN: "
    "<patient_mrn><br>&nbsp;&nbsp;&nbsp;Study: <accession_no><br><br><cursor><br><br><br><br>"
    "<br><br>Date: <datetime>";
constexpr const char* kDefaultsResource = ":/viewers/settings/SettingsDefaults.xml";

// The connection text's default, read once from the defaults file compiled into the program;
// empty when that file cannot be read.
const CString& DefaultConnectionText() {
    // A function-local static is built once, on the first call. The constructor and Save therefore
    // compare against the same text, and the resource is parsed only once.
    static const CString text = [] {
        QFile file(QString::fromLatin1(kDefaultsResource));
        if (!file.open(QIODevice::ReadOnly)) {
            return CString();
        }
        CXmlDocumentWrapper document;
        document.LoadXml(file.readAll().toStdString());
        return document.GetDocumentElement()
            .GetChildElement("PACS")
            .GetChildElement("CustomParam21")
            .GetText();
    }();
    return text;
}

// Each call builds a fresh four-line legend, so Load can hand a copy to ParseThumbnailLegend as
// the fallback.
ThumbnailLegend DefaultSeriesLegend() {
    return {
        {"Ser No.", "series_no"}, {"", "series_date"}, {"", "series_description"}, {"", "<empty>"}};
}
ThumbnailLegend DefaultReportLegend() {
    return {
        {"Rep No.", "report_no"}, {"", "report_date"}, {"Exam: ", "study_title"}, {"", "<empty>"}};
}
ThumbnailLegend DefaultImageLegend() {
    return {
        {"Img No.", "image_no"}, {"", "series_date"}, {"", "series_description"}, {"", "<empty>"}};
}

// Reading one key of a parent element: a missing element gives the default.
void ReadText(const CXmlNodeWrapper& parent, const char* name, CString& field,
              const CString& fallback) {
    const CXmlNodeWrapper node = parent.GetChildElement(name);
    // The fallback applies only when the element is absent. A present but empty element gives
    // empty text, not the fallback.
    field = node.IsValid() ? node.GetText() : fallback;
}

// A missing or non-numeric value gives the default.
void ReadNumber(const CXmlNodeWrapper& parent, const char* name, int& field, int fallback) {
    field = fallback;
    ParseSettingsNumber(parent.GetChildElement(name).GetText().str(), &field);
}

// A switch is on when its number is greater than 0; missing or non-numeric leaves it alone.
template <typename Switch>
void ReadSwitch(const CXmlNodeWrapper& parent, const char* name, Switch& field) {
    int number = 0;
    // The template lets one reader serve both the bool members and the atomic g_bAllSeriesOpen.
    // For example, "0" and "-1" turn a switch off and "2" turns it on.
    if (ParseSettingsNumber(parent.GetChildElement(name).GetText().str(), &number)) {
        field = number > 0;
    }
}

void WriteText(const CXmlNodeWrapper& parent, const char* name, const CString& value) {
    parent.AppendChildElement(name).SetText(value);
}
void WriteNumber(const CXmlNodeWrapper& parent, const char* name, int value) {
    parent.AppendChildElement(name).SetText(std::to_string(value).c_str());
}
void WriteSwitch(const CXmlNodeWrapper& parent, const char* name, bool value) {
    // Writes "1" or "0", which ReadSwitch reads back as on or off.
    parent.AppendChildElement(name).SetText(value ? "1" : "0");
}

// "1 0 2 " form of an id or width list; false, leaving *out alone, when a token is no number.
bool ReadNumberList(const CXmlNodeWrapper& node, std::vector<int>* out) {
    std::vector<std::string> tokens;
    // Splits on single blanks. The trailing blank that NumberListText leaves gives no extra
    // number.
    SplitString(node.GetText().str(), " ", &tokens, true, false);
    std::vector<int> numbers;
    for (const std::string& token : tokens) {
        int number = 0;
        if (!ParseSettingsNumber(token, &number)) {
            // One bad token rejects the whole list. For example, "250 abc 40" leaves *out as it
            // was, and the caller picks the default.
            return false;
        }
        numbers.push_back(number);
    }
    *out = std::move(numbers);
    return true;
}

CString NumberListText(const std::vector<int>& numbers) {
    CString text;
    for (int number : numbers) {
        // Each number is followed by one blank, so {1, 0, 2} becomes "1 0 2 " and an empty list
        // becomes empty text.
        text += std::to_string(number) + " ";
    }
    return text;
}

// "label,item|label,item": pieces without a comma are dropped, parts trimmed; an empty text
// gives the defaults.
ThumbnailLegend ParseThumbnailLegend(const CString& text, ThumbnailLegend defaults) {
    if (text.IsEmpty()) {
        return defaults;
    }
    ThumbnailLegend legend;
    std::vector<std::string> pieces;
    SplitString(text.str(), "|", &pieces, true, false);
    for (const std::string& piece : pieces) {
        std::vector<std::string> parts;
        SplitString(piece, ",", &parts, false, true);
        // For example, "Ser No.,series_no|junk" gives one pair. A non-empty text whose pieces all
        // lack a comma gives an empty legend, not the defaults.
        if (parts.size() >= 2) {
            legend.emplace_back(CString(parts[0]), CString(parts[1]));
        }
    }
    return legend;
}

CString ThumbnailLegendText(const ThumbnailLegend& legend) {
    CString text;
    for (const auto& [label, item] : legend) {
        text += label + "," + item + "|";
    }
    // Drops the final bar, so one pair ("", "x") writes ",x". An empty legend writes empty text,
    // which Load turns back into the defaults.
    if (text.GetLength() > 2) {
        text = text.Left(text.GetLength() - 1);
    }
    return text;
}

// The profile keeps line breaks as "<br>" and tabs as "&nbsp;".
CString ReportTemplateFromProfile(CString text) {
    // Runs in the opposite direction to ReportTemplateToProfile, so a stored "<br>" always comes
    // back as "\n", never as "\r\n".
    text.Replace("<br>", "\n");
    text.Replace("&nbsp;", "\t");
    return text;
}

CString ReportTemplateToProfile(CString text) {
    // "\r\n" must be replaced before the single characters, or each of them would add its own
    // "<br>". For example, "a\r\nb" becomes "a<br>b" and loads back as "a\nb".
    text.Replace("\r\n", "<br>");
    text.Replace("\r", "<br>");
    text.Replace("\n", "<br>");
    text.Replace("\t", "&nbsp;");
    return text;
}

// Only absolute folders are created: a relative one would land in the working directory.
void CreateFolderIfMissing(const CString& folder) {
    if (folder.GetLength() > 0 && folder[0] == '/' && !IsExistingDirectory(folder)) {
        CreateDirectoryTree(folder);
    }
}

} // namespace

// These are the values before Load. Several differ from Load's fallbacks, for example the calling
// AE and the two CD switches, so a record that was never loaded does not match one loaded from an
// empty profile.
CAppSettings::CAppSettings()
    : m_AvailableColumns{0, 1, 2, 3, 4, 9, 6, 7, 10, 11, 12, 13, 9, 15}, m_Columns(kDefaultColumns),
      m_ColumnWidths(kDefaultWidths),
      // Load replaces the calling AE and the two CD switches when their keys are missing.
      m_CallingAE("KVAET"), m_CalledAE(kDefaultCalledAE), m_CalledServer(kDefaultServer),
      m_CustomParam11(kDefaultServer), m_CustomParam21(DefaultConnectionText()),
      m_CustomParam22(kDefaultWebService), m_CustomParam23("0"),
      m_VirtualCDAccess(GetDefaultCloudAddress()), m_DoDecompressionForCD(true),
      m_LightScribe(true), m_JobRequestFolder(GetTempFolder()), m_ImageMaker(kDefaultImageMaker),
      m_ImageMakerKeys(kDefaultImageMakerKeys), m_IsoBurner(kDefaultIsoBurner),
      m_IsoBurnerKeys(kDefaultIsoBurnerKeys), m_LabelSingle(kDefaultLabelSingle),
      m_TDBRMonitoringFolder(kDefaultMonitoringFolder), m_MediaType(kDefaultMediaType),
      m_ThumbnailLegendSeries(DefaultSeriesLegend()),
      m_ThumbnailLegendReport(DefaultReportLegend()), m_ThumbnailLegendImage(DefaultImageLegend()) {
    // m_IsoPath stays empty until Load: its default lies in the program-data folder, which
    // building the record does not create.
}

bool CAppSettings::Load() {
    CXmlDocumentWrapper ui;
    ui.LoadXml(ReadSettingsText("UI"), true);
    const CXmlNodeWrapper uiRoot = ui.GetDocumentElement();

    const CXmlNodeWrapper headers = uiRoot.GetChildElement("HEADERS");
    // Without HEADERS, the constructor's default ids and widths stay.
    if (headers.IsValid()) {
        LoadColumns(headers);
    }

    const CXmlNodeWrapper reports = uiRoot.GetChildElement("REPORTS");
    // Walks every sibling after the first Template without checking its name. A piece with an
    // empty name or empty text is skipped.
    for (CXmlNodeWrapper report = reports.GetChildElement("Template"); report.IsValid();
         report = report.GetNextSibling()) {
        const CString name = report.GetAttribute("Name");
        const CString text = ReportTemplateFromProfile(report.GetText());
        if (!name.IsEmpty() && !text.IsEmpty()) {
            m_ReportTemplates.emplace(name, text); // a repeated name keeps its first text
        }
    }

    const CXmlNodeWrapper settings = uiRoot.GetChildElement("SETTINGS");
    CString reportTemplateNew;
    // Save never writes ReportTemplateNew, so this key comes only from a profile that already
    // carries it. Otherwise the default text is used.
    ReadText(settings, "ReportTemplateNew", reportTemplateNew, kDefaultReportTemplate);
    ReadSwitch(settings, "ShowThumbnailBar", m_ShowThumbnailBar);
    ReadSwitch(settings, "AutoHide", m_AutoHide);
    ReadSwitch(settings, "AutoHideOnFocus", m_AutoHideOnFocus);
    ReadSwitch(settings, "DoLoginAtStart", m_DoLoginAtStart);
    ReadSwitch(settings, "AlwaysShowExamList", m_AlwaysShowExamList);
    ReadSwitch(settings, "AutoLoadFirstExam", m_AutoLoadFirstExam);
    ReadSwitch(settings, "UseExamTree", m_UseExamTree);
    ReadSwitch(settings, "AddPriorsToExamList", m_AddPriorsToExamList);
    ReadSwitch(settings, "AllSeriesOpen", g_bAllSeriesOpen);
    // The fallback is the field itself, so a missing key keeps the current value (empty after the
    // constructor).
    ReadText(settings, "ReadOnlyReportStatus", m_ReadOnlyReportStatus, m_ReadOnlyReportStatus);
    m_ThumbnailLegendSeries = ParseThumbnailLegend(
        settings.GetChildElement("ThumbnailLegendSeries").GetText(), DefaultSeriesLegend());
    m_ThumbnailLegendReport = ParseThumbnailLegend(
        settings.GetChildElement("ThumbnailLegendReport").GetText(), DefaultReportLegend());
    m_ThumbnailLegendImage = ParseThumbnailLegend(
        settings.GetChildElement("ThumbnailLegendImage").GetText(), DefaultImageLegend());
    reportTemplateNew = ReportTemplateFromProfile(reportTemplateNew);
    // "<default>" is added only when no named template was read. Save then stores it under
    // REPORTS, so the next Load reads it as a named template and skips this step.
    if (m_ReportTemplates.empty() && !reportTemplateNew.IsEmpty()) {
        m_ReportTemplates.emplace("<default>", reportTemplateNew);
    }

    CXmlDocumentWrapper pacsDocument;
    pacsDocument.LoadXml(ReadSettingsText("PACS"), true);
    const CXmlNodeWrapper pacs = pacsDocument.GetDocumentElement().GetChildElement("PACS");
    // A missing key gives kDefaultCallingAE, not the constructor's value.
    ReadText(pacs, "CallingAE", m_CallingAE, kDefaultCallingAE);
    ReadText(pacs, "CalledAE", m_CalledAE, kDefaultCalledAE);
    ReadText(pacs, "CalledServer", m_CalledServer, kDefaultServer);
    ReadNumber(pacs, "CallingPort", m_CallingPort, 105);
    ReadNumber(pacs, "CalledPort", m_CalledPort, 104);
    // The field is reset first because ReadSwitch leaves a field alone when its key is missing. A
    // missing key therefore means on after every Load, not the previous value.
    m_UseDLLAsDefault = true;
    ReadSwitch(pacs, "UseDLLAsDefault", m_UseDLLAsDefault);
    ReadText(pacs, "CustomParam11", m_CustomParam11, kDefaultServer);
    ReadText(pacs, "CustomParam12", m_CustomParam12, "");
    ReadText(pacs, "CustomParam21", m_CustomParam21, DefaultConnectionText());
    ReadText(pacs, "CustomParam22", m_CustomParam22, kDefaultWebService);
    ReadText(pacs, "CustomParam23", m_CustomParam23, "0");

    // The corner legends read their own profile text, not part of "UI".
    m_ViewLegend.Load();

    CXmlDocumentWrapper cdDocument;
    cdDocument.LoadXml(ReadSettingsText("CD"), true);
    const CXmlNodeWrapper cdRoot = cdDocument.GetDocumentElement();
    // VirtualCDAccess lies under VCD, which is a sibling of the CD element read below.
    ReadText(cdRoot.GetChildElement("VCD"), "VirtualCDAccess", m_VirtualCDAccess,
             CString(GetDefaultCloudAddress()));
    const CXmlNodeWrapper cd = cdRoot.GetChildElement("CD");
    ReadNumber(cd, "Burner", m_Burner, 3);
    // These two are reset to false, so a missing key turns off what the constructor turned on.
    m_DoDecompressionForCD = false;
    ReadSwitch(cd, "DoDecompressionForCD", m_DoDecompressionForCD);
    m_LightScribe = false;
    ReadSwitch(cd, "LightScribe", m_LightScribe);
    ReadText(cd, "JobRequestFolder", m_JobRequestFolder, CString(GetTempFolder()));
    ReadText(cd, "IsoPath", m_IsoPath, "");
    ReadText(cd, "ImageMaker", m_ImageMaker, kDefaultImageMaker);
    ReadText(cd, "ImageMakerKeys", m_ImageMakerKeys, kDefaultImageMakerKeys);
    ReadText(cd, "IsoBurner", m_IsoBurner, kDefaultIsoBurner);
    ReadText(cd, "IsoBurnerKeys", m_IsoBurnerKeys, kDefaultIsoBurnerKeys);
    ReadText(cd, "LabelSingle", m_LabelSingle, kDefaultLabelSingle);
    ReadText(cd, "TDBRMonitoringFolder", m_TDBRMonitoringFolder, kDefaultMonitoringFolder);
    ReadText(cd, "MediaType", m_MediaType, kDefaultMediaType);

    // An empty path, whether stored or missing, is replaced by the program-data path. It is
    // computed only here, when the record is loaded.
    if (m_IsoPath.IsEmpty()) {
        m_IsoPath = MakeProgramDataPath("cd_image", "");
    }
    // The folders are created only after both paths are final, so a fallback path is also created
    // when it is absolute.
    CreateFolderIfMissing(m_IsoPath);
    CreateFolderIfMissing(m_JobRequestFolder);
    return true;
}

bool CAppSettings::Save() {
    CXmlDocumentWrapper ui;
    // Each document starts from an empty root, so anything not written here is dropped from the
    // profile. This includes ReportTemplateNew, m_CloudServerAddress and m_AvailableColumns.
    ui.LoadXml("<ROOT></ROOT>");
    const CXmlNodeWrapper uiRoot = ui.GetDocumentElement();
    // HEADERS is always written, so the next Load always passes a valid node to LoadColumns.
    SaveColumns(uiRoot.AppendChildElement("HEADERS"));
    // REPORTS is left out when there is no template. Load then builds "<default>" again.
    if (!m_ReportTemplates.empty()) {
        const CXmlNodeWrapper reports = uiRoot.AppendChildElement("REPORTS");
        for (const auto& [name, text] : m_ReportTemplates) {
            const CXmlNodeWrapper report = reports.AppendChildElement("Template");
            report.SetAttribute("Name", name);
            report.SetText(ReportTemplateToProfile(text));
        }
    }
    const CXmlNodeWrapper settings = uiRoot.AppendChildElement("SETTINGS");
    WriteSwitch(settings, "ShowThumbnailBar", m_ShowThumbnailBar);
    WriteSwitch(settings, "AutoHide", m_AutoHide);
    WriteSwitch(settings, "AutoHideOnFocus", m_AutoHideOnFocus);
    WriteSwitch(settings, "DoLoginAtStart", m_DoLoginAtStart);
    WriteSwitch(settings, "AlwaysShowExamList", m_AlwaysShowExamList);
    WriteSwitch(settings, "AutoLoadFirstExam", m_AutoLoadFirstExam);
    WriteSwitch(settings, "UseExamTree", m_UseExamTree);
    WriteSwitch(settings, "AddPriorsToExamList", m_AddPriorsToExamList);
    WriteSwitch(settings, "AllSeriesOpen", g_bAllSeriesOpen);
    WriteText(settings, "ReadOnlyReportStatus", m_ReadOnlyReportStatus);
    WriteText(settings, "ThumbnailLegendSeries", ThumbnailLegendText(m_ThumbnailLegendSeries));
    WriteText(settings, "ThumbnailLegendReport", ThumbnailLegendText(m_ThumbnailLegendReport));
    WriteText(settings, "ThumbnailLegendImage", ThumbnailLegendText(m_ThumbnailLegendImage));
    WriteSettingsText("UI", ui.GetXml());

    CXmlDocumentWrapper pacsDocument;
    pacsDocument.LoadXml("<ROOT></ROOT>");
    const CXmlNodeWrapper pacs = pacsDocument.GetDocumentElement().AppendChildElement("PACS");
    WriteText(pacs, "CallingAE", m_CallingAE);
    WriteText(pacs, "CalledAE", m_CalledAE);
    WriteText(pacs, "CalledServer", m_CalledServer);
    WriteNumber(pacs, "CallingPort", m_CallingPort);
    WriteNumber(pacs, "CalledPort", m_CalledPort);
    WriteSwitch(pacs, "UseDLLAsDefault", m_UseDLLAsDefault);
    WriteText(pacs, "CustomParam11", m_CustomParam11);
    WriteText(pacs, "CustomParam12", m_CustomParam12);
    // The default holds a password: left out, so that Load takes the default again.
    if (m_CustomParam21 != DefaultConnectionText()) {
        WriteText(pacs, "CustomParam21", m_CustomParam21);
    }
    WriteText(pacs, "CustomParam22", m_CustomParam22);
    WriteText(pacs, "CustomParam23", m_CustomParam23);
    WriteSettingsText("PACS", pacsDocument.GetXml());

    // The corner legends go to their own profile text, apart from the other three documents.
    WriteSettingsText("ViewLegend", m_ViewLegend.ToXml().str());

    CXmlDocumentWrapper cdDocument;
    cdDocument.LoadXml("<ROOT></ROOT>");
    const CXmlNodeWrapper cdRoot = cdDocument.GetDocumentElement();
    WriteText(cdRoot.AppendChildElement("VCD"), "VirtualCDAccess", m_VirtualCDAccess);
    const CXmlNodeWrapper cd = cdRoot.AppendChildElement("CD");
    WriteNumber(cd, "Burner", m_Burner);
    WriteSwitch(cd, "DoDecompressionForCD", m_DoDecompressionForCD);
    WriteSwitch(cd, "LightScribe", m_LightScribe);
    WriteText(cd, "JobRequestFolder", m_JobRequestFolder);
    WriteText(cd, "IsoPath", m_IsoPath);
    WriteText(cd, "ImageMaker", m_ImageMaker);
    WriteText(cd, "ImageMakerKeys", m_ImageMakerKeys);
    WriteText(cd, "IsoBurner", m_IsoBurner);
    WriteText(cd, "IsoBurnerKeys", m_IsoBurnerKeys);
    WriteText(cd, "LabelSingle", m_LabelSingle);
    WriteText(cd, "TDBRMonitoringFolder", m_TDBRMonitoringFolder);
    WriteText(cd, "MediaType", m_MediaType);
    WriteSettingsText("CD", cdDocument.GetXml());
    return true;
}

void CAppSettings::LoadColumns(const CXmlNodeWrapper& headers) {
    if (!headers.IsValid()) {
        SetDefaultColumns();
        return;
    }
    // Both lists are cleared before reading, so the layout comes only from stored data or defaults
    // and never mixes with the constructor's lists.
    m_Columns.clear();
    m_ColumnWidths.clear();
    const CXmlNodeWrapper studies = headers.GetChildElement("STUDIES");
    if (!studies.IsValid()) {
        SetDefaultColumns();
        return;
    }
    std::vector<int> stored;
    const bool headersRead = ReadNumberList(studies.GetChildElement("Headers"), &stored);
    // The widths are read straight into the cleared list. A bad widths list gives the default
    // widths even when the ids read fine.
    if (!ReadNumberList(studies.GetChildElement("Widths"), &m_ColumnWidths)) {
        m_ColumnWidths = kDefaultWidths;
    }
    ReadNumber(studies, "SortFirst", m_SortFirst, -1);
    ReadNumber(studies, "SortSecond", m_SortSecond, -1);
    m_SortAscending = true;
    // SortSort is reset to ascending first, since ReadSwitch leaves it alone when the key is
    // missing.
    ReadSwitch(studies, "SortSort", m_SortAscending);
    // An id outside the column table has no heading, so the grid could not name it back: it
    // is left out, with its width, and the sort positions move with the columns they name.
    std::vector<int> widths;
    int sortFirst = -1;
    int sortSecond = -1;
    // If the Headers list did not parse, the loop never runs and m_Columns stays empty, which
    // leads to the defaults below.
    for (std::size_t position = 0; headersRead && position < stored.size(); ++position) {
        if (stored[position] < 0 || stored[position] >= kColumnIdCount) {
            continue;
        }
        // kept is the index the column will take in the pruned list.
        const int kept = static_cast<int>(m_Columns.size());
        // Worked example: Headers "1 20 3", Widths "250 80 40", SortFirst 2, SortSecond 1. Id 20
        // is dropped, leaving columns {1, 3} and widths {250, 40}. SortFirst moves to 1, and
        // SortSecond, which named id 20, becomes -1.
        sortFirst = m_SortFirst == static_cast<int>(position) ? kept : sortFirst;
        sortSecond = m_SortSecond == static_cast<int>(position) ? kept : sortSecond;
        // A width is kept only if the stored widths reached this position, so a short widths list
        // stays short.
        if (position < m_ColumnWidths.size()) {
            widths.push_back(m_ColumnWidths[position]);
        }
        m_Columns.push_back(stored[position]);
    }
    if (m_Columns.empty()) {
        SetDefaultColumns();
        return;
    }
    // The widths and sort positions are replaced only when an id was dropped. Otherwise they stay
    // exactly as read, including any extra widths.
    if (m_Columns.size() != stored.size()) {
        m_ColumnWidths = std::move(widths);
        m_SortFirst = sortFirst;
        m_SortSecond = sortSecond;
    }
}

void CAppSettings::SaveColumns(const CXmlNodeWrapper& headers) const {
    const CXmlNodeWrapper studies = headers.AppendChildElement("STUDIES");
    // If the STUDIES element cannot be appended, nothing is written and Load will fall back to the
    // default columns.
    if (!studies.IsValid()) {
        return;
    }
    WriteText(studies, "Headers", NumberListText(m_Columns));
    WriteText(studies, "Widths", NumberListText(m_ColumnWidths));
    WriteNumber(studies, "SortFirst", m_SortFirst);
    WriteNumber(studies, "SortSecond", m_SortSecond);
    WriteSwitch(studies, "SortSort", m_SortAscending);
}

void CAppSettings::SetDefaultColumns() {
    // Appends and does not replace. The calls after m_Columns was cleared leave exactly the eight
    // default ids.
    m_Columns.insert(m_Columns.end(), kDefaultColumns.begin(), kDefaultColumns.end());
}

std::vector<int> CAppSettings::GetHiddenColumns() const {
    std::vector<int> hidden;
    // Walks m_AvailableColumns in its order. An id listed there twice and not shown appears twice
    // in the result.
    for (int id : m_AvailableColumns) {
        if (std::find(m_Columns.begin(), m_Columns.end(), id) == m_Columns.end()) {
            hidden.push_back(id);
        }
    }
    return hidden;
}

bool CAppSettings::AddColumn(int id) {
    // No check of range or repeats. A repeated id makes ColumnPosition find only its first place.
    m_Columns.push_back(id);
    return true;
}

void CAppSettings::SetColumns(const std::vector<int>& ids) {
    m_Columns.clear();
    // Only negative ids are filtered out. The widths and sort positions are not adjusted, so the
    // caller keeps them in step.
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(m_Columns),
                 [](int id) { return id >= 0; });
}

void CAppSettings::SetColumnWidths(const std::vector<int>& widths) {
    m_ColumnWidths = widths;
}

int CAppSettings::ColumnPosition(int id) const {
    const auto it = std::find(m_Columns.begin(), m_Columns.end(), id);
    // Returns the position of the first match.
    return it == m_Columns.end() ? -1 : static_cast<int>(it - m_Columns.begin());
}
