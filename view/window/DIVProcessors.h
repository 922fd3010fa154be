// The mouse-interaction processors of the tools that build their shapes over several events
// (parallel and perpendicular lines, spots and centre points, pivot, cross-hair and axis lines,
// free hand, numbering, spinal count, markers), and the factory the tool table uses.
//
// Each acts on the view's current stack item; the selected shape is the first selected shape of
// that item. User-interface thread only.
#pragma once

#include <memory>

#include "platform/CString.h"
#include "view/window/DIVEventProcessor.h"
#include "view/window/DIVToolTable.h"

// Parallel (line kind 1) or perpendicular (2) lines.
class DIVEvtMultilineProcessor : public DIVEventProcessor {
public:
    DIVEvtMultilineProcessor(CDicomImageView* view, const std::shared_ptr<CAnnShape>& current,
                             int lineKind)
        : DIVEventProcessor(view, current), m_nLineKind(lineKind) {}
    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnRButtonDown(UINT flags, int x, int y) override;
    // Fixes the line that followed the pointer and appends the next one; only on the current
    // shape while it is being drawn (a finished multi-line is left alone).
    int OnShapeLButtonDown(CAnnShape* shape, int x, int y) override;
    int OnLButtonDrag(UINT flags, int x, int y) override;
    int OnMouseMove(UINT flags, int x, int y) override;
    // A first line longer than 12 view pixels becomes the guide, and its copy follows.
    int OnLButtonDragEnd(UINT flags, int x, int y) override;
    // A click on a hovered segment of a polyline-family shape starts a guided multi-line on it.
    int OnLButtonClick(CAnnShape* selected, int x, int y) override;
    int OnLButtonDblClk(int, int) override { return FinishShape(); }
    int OnEscape() override { return FinishShape(); }
    // Drops the line that followed the pointer and finishes the shape; answers 1.
    int FinishShape() override;
    int LineKind() const { return m_nLineKind; }

private:
    int m_nLineKind = 1;
};

// Mark Spot (editing 0); a spot shape's own processor (editing 1).
class DIVEvtMultipointProcessor : public DIVEventProcessor {
public:
    DIVEvtMultipointProcessor(CDicomImageView* view, const std::shared_ptr<CAnnShape>& current,
                              int editing)
        : DIVEventProcessor(view, current), m_bEditing(editing) {}
    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnRButtonDown(UINT flags, int x, int y) override;
    int OnShapeLButtonDown(CAnnShape* shape, int x, int y) override;
    int OnLButtonDrag(UINT flags, int x, int y) override;
    int OnMouseMove(UINT flags, int x, int y) override;
    int OnLButtonDragEnd(UINT, int, int) override { return 1; }
    int OnLButtonDblClk(int x, int y) override;
    int OnEscape() override;
    int FinishShape() override;

protected:
    int m_bEditing = 0;
};

// Centre points of one distance (point count 3) or two (5).
class DIVEvtCenterPointProcessor : public DIVEvtMultipointProcessor {
public:
    DIVEvtCenterPointProcessor(CDicomImageView* view, const std::shared_ptr<CAnnShape>& current,
                               int pointCount)
        : DIVEvtMultipointProcessor(view, current, 1), m_nPointCount(pointCount) {}
    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnShapeLButtonDown(CAnnShape* shape, int x, int y) override;
    // Finishes with the points the shape has.
    int FinishShape() override;

private:
    int m_nPointCount = 3;
};

class DIVEvtPivotLineProcessor : public DIVEventProcessor {
public:
    using DIVEventProcessor::DIVEventProcessor;
    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnLButtonDrag(UINT flags, int x, int y) override;
    int OnEscape() override;
};

class DIVEvtCrossHairProcessor : public DIVEventProcessor {
public:
    using DIVEventProcessor::DIVEventProcessor;
    int OnLButtonDown(UINT flags, int x, int y) override;
    // A press on a line of the current cross hair shows the sizing arrow of that line.
    int OnShapeLButtonDown(CAnnShape* shape, int x, int y) override;
    int OnEscape() override;
};

// The horizontal (axis 1) and vertical (axis 2) line tools.
class DIVEvtLineProcessor : public DIVEventProcessor {
public:
    DIVEvtLineProcessor(CDicomImageView* view, const std::shared_ptr<CAnnShape>& current,
                        int constrained, int axis)
        : DIVEventProcessor(view, current), m_bConstrained(constrained), m_nAxis(axis) {}
    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnLButtonDrag(UINT flags, int x, int y) override;
    int OnEscape() override;

private:
    int m_bConstrained = 1;
    int m_nAxis = 1;
};

class DIVEvtFreeHandProcessor : public DIVEventProcessor {
public:
    using DIVEventProcessor::DIVEventProcessor;
    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnRButtonDown(UINT flags, int x, int y) override { return Release(); }
    int OnLButtonDrag(UINT flags, int x, int y) override;
    // Adds a point whenever the pointer is at least 2 view pixels from the last one.
    int OnMouseMove(UINT flags, int x, int y) override;
    int OnLButtonDragEnd(UINT, int, int) override { return Release(); }
    // A click without movement leaves no outline.
    int OnLButtonClick(CAnnShape* selected, int x, int y) override;
    int OnLButtonDblClk(int, int) override { return FinishShape(); }
    int OnEscape() override { return FinishShape(); }
    // Keeps an outline of more than three points, drops a shorter one.
    int FinishShape() override;

private:
    int Release();
};

class DIVEvtNumberingProcessor : public DIVEventProcessor {
public:
    using DIVEventProcessor::DIVEventProcessor;
    // Places the item's next number; the tool stays.
    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnLButtonDrag(UINT flags, int x, int y) override;
};

class DIVEvtSpinalCountProcessor : public DIVEvtNumberingProcessor {
public:
    using DIVEvtNumberingProcessor::DIVEvtNumberingProcessor;
    // Places the item's next vertebra label; after the last one every view returns to the
    // default tool (answer 0).
    int OnLButtonDown(UINT flags, int x, int y) override;
};

class DIVEvtMarkerProcessor : public DIVEvtNumberingProcessor {
public:
    DIVEvtMarkerProcessor(CDicomImageView* view, const CString& text)
        : DIVEvtNumberingProcessor(view, nullptr), m_strText(text) {}
    // Places one marker, then every view returns to the default tool (answer 0).
    int OnLButtonDown(UINT flags, int x, int y) override;
    const CString& Text() const { return m_strText; }

private:
    CString m_strText;
};
