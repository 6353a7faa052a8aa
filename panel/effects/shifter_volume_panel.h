// The per-speaker level read-out below the shifter room: eight cells of label, level slider and
// "dB" text, in two or four columns.
#pragma once
#include <afxwin.h>

#include "base_panel.h"
#include "graphic_slider.h"

class CShifterVolumePanel : public CBasePanel {
public:
    CShifterVolumePanel();
    ~CShifterVolumePanel() override;

    // layout 0 two columns, 1 four columns.
    void Create(RECT rect, CWnd *parent, int layout);
    void ReadLevels();
    void SetVisible(BOOL flag) override;
    BOOL IsVisible() const { return m_bVisible; }
    void Draw(CDC *dc);
    int GetLevel(int index) const { return m_nLevels[index]; }
    RECT GetCellRect(int index) const { return m_rcCells[index]; }

private:
    int m_nLayout;
    CString m_strLabels[8];
    CGraphicSlider m_sliders[8];
    int m_nLevels[8];
    RECT m_rcCells[8];
};
