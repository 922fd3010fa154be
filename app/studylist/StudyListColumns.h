// The exam list's column table (heading texts by column id and back) and the cell texts a
// study row shows in each column.
#pragma once

#include "platform/CString.h"

class CQNPatient;
class CQNStudy;

// Column ids of the exam list; m_Columns of the settings record holds them.
enum StudyListColumn : int {
    kColumnMrn = 0,
    kColumnPatientName = 1,
    kColumnBirthDate = 2,
    kColumnSex = 3,
    kColumnAddress = 4,
    kColumnSsn = 5,
    kColumnPatientId = 6,
    kColumnEpi = 7,
    kColumnOwnerId = 8,
    kColumnStudyId = 9,
    kColumnStudyDescription = 10,
    kColumnScheduledDate = 11,
    kColumnAcquiredDate = 12,
    kColumnSeriesImages = 13,
    kColumnAccessionNumber = 14,
    kColumnModality = 15,
    kColumnCount = 16,
};

// The heading of a column id; empty for an id outside the table.
CString ColumnName(int id);
// The id of a heading text (the headings and their aliases, compared exactly); -1 when none.
int ColumnIdFromName(const CString& name);

// The shape of what a column shows: dates ("2004-01-19") and date-times ("2004-01-19 10:22:33")
// have a width of their own, other texts have none.
enum class ColumnValueShape { Text, Date, DateTime };
ColumnValueShape ColumnShape(int id);
// A value of that shape with every digit "0" ("0000-00-00", "0000-00-00 00:00:00"); empty for
// texts.
CString ColumnShapePattern(ColumnValueShape shape);

// The text up to the first "00:00:00" when it occurs after the first character (the blank
// before it stays), else the whole text.
CString CutMidnight(const CString& date);
// Series plus reports, "/", and the documents not counting presentation states and key
// objects; a study with neither series nor reports gives "-/" and its image count, or "-/-".
CString SeriesImagesText(const CQNStudy& study);
// The text the row of that patient and study shows in column id; empty for the columns
// without a value and for ids outside the table.
CString StudyCellText(int id, const CQNPatient& patient, const CQNStudy& study);
